// A small ZIP writer for the pack tests: every pack a test reads is written
// by the test itself, with exactly the names, flags, methods and damage it
// needs. Local headers and data in the order given, then the central
// directory and its end record (no ZIP64, no data descriptors).
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zip_test {

inline constexpr std::uint16_t Utf8NameFlag = 0x0800;  // bit 11: the name is UTF-8
inline constexpr std::uint16_t EncryptedFlag = 0x0001;
inline constexpr std::uint16_t Stored = 0;
inline constexpr std::uint16_t Deflated = 8;
inline constexpr std::uint16_t Imploded = 6;  // an old method libarchive does not decode

struct ZipEntry {
    std::string name;  // the name field's bytes as they are written
    std::string data;  // the entry's bytes
    std::uint16_t method = Stored;
    std::uint16_t flags = 0;
    std::uint32_t unixMode = 0;  // with a type (S_IFLNK, S_IFDIR): made on Unix; 0: made on DOS
    std::string extra;           // the extra field, in the local and the central header
    // A payload already encoded (for Deflated): written as it is, with the
    // sizes and check value given here instead of data's.
    bool prepared = false;
    std::string payload;
    std::uint32_t crc = 0;
    std::uint32_t size = 0;
};

inline std::uint32_t Crc32(const std::string& bytes) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Raw deflate, as a ZIP entry holds it.
inline std::string Deflate(const std::string& bytes) {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A deflated entry of `mebibytes` MiB of zero bytes, made without
// compressing them all: one MiB compressed and flushed to a byte boundary
// with an empty dictionary after it is the same piece every time, so the
// payload is that piece repeated and a final empty block.
inline ZipEntry ZeroBomb(const std::string& name, std::uint32_t mebibytes) {
    const std::string mebibyte(1 << 20, '\0');
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string piece(deflateBound(&stream, 1 << 20) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(mebibyte.data()));
    stream.avail_in = 1 << 20;
    stream.next_out = reinterpret_cast<Bytef*>(piece.data());
    stream.avail_out = static_cast<uInt>(piece.size());
    deflate(&stream, Z_FULL_FLUSH);
    piece.resize(stream.total_out);
    deflateEnd(&stream);
    ZipEntry entry;
    entry.name = name;
    entry.method = Deflated;
    entry.prepared = true;
    entry.payload.reserve(piece.size() * mebibytes + 2);
    for (std::uint32_t i = 0; i < mebibytes; ++i) entry.payload += piece;
    entry.payload += std::string("\x03\x00", 2);  // a final block with no data
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(mebibyte.data()), 1 << 20);
    uLong all = 0;
    for (std::uint32_t i = 0; i < mebibytes; ++i) all = crc32_combine(all, crc, 1 << 20);
    entry.crc = static_cast<std::uint32_t>(all);
    entry.size = mebibytes << 20;
    return entry;
}

inline void Put16(std::string& out, std::uint32_t v);

// Info-ZIP's Unicode path field: the name in UTF-8 for a header whose own
// name field is in the local code page.
inline std::string UnicodePathField(const std::string& headerName, const std::string& utf8Name) {
    std::string field;
    Put16(field, 0x7075);
    Put16(field, static_cast<std::uint32_t>(5 + utf8Name.size()));
    field.push_back(1);  // version
    std::uint32_t crc = Crc32(headerName);
    for (int i = 0; i < 4; ++i) field.push_back(static_cast<char>(crc >> (8 * i)));
    return field + utf8Name;
}

inline void Put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

inline void Put32(std::string& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

inline std::string WriteZip(const std::vector<ZipEntry>& entries) {
    std::string out;
    std::string central;
    for (const ZipEntry& entry : entries) {
        std::string payload = entry.data;
        std::uint32_t crc = Crc32(entry.data);
        std::uint32_t size = static_cast<std::uint32_t>(entry.data.size());
        if (entry.prepared) {
            payload = entry.payload;
            crc = entry.crc;
            size = entry.size;
        } else if (entry.method == Deflated) {
            payload = Deflate(entry.data);
        }
        std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        Put32(out, 0x04034B50);
        Put16(out, 20);  // version needed
        Put16(out, entry.flags);
        Put16(out, entry.method);
        Put32(out, 0x00210000);  // 1 January 1980, 00:00
        Put32(out, crc);
        Put32(out, static_cast<std::uint32_t>(payload.size()));
        Put32(out, size);
        Put16(out, static_cast<std::uint32_t>(entry.name.size()));
        Put16(out, static_cast<std::uint32_t>(entry.extra.size()));
        out += entry.name;
        out += entry.extra;
        out += payload;

        Put32(central, 0x02014B50);
        Put16(central, entry.unixMode != 0 ? 0x0314 : 0x0014);  // made by: Unix or DOS, version 2.0
        Put16(central, 20);
        Put16(central, entry.flags);
        Put16(central, entry.method);
        Put32(central, 0x00210000);
        Put32(central, crc);
        Put32(central, static_cast<std::uint32_t>(payload.size()));
        Put32(central, size);
        Put16(central, static_cast<std::uint32_t>(entry.name.size()));
        Put16(central, static_cast<std::uint32_t>(entry.extra.size()));
        Put16(central, 0);  // comment
        Put16(central, 0);  // disk
        Put16(central, 0);  // internal attributes
        Put32(central, entry.unixMode << 16);
        Put32(central, offset);
        central += entry.name;
        central += entry.extra;
    }
    std::uint32_t centralOffset = static_cast<std::uint32_t>(out.size());
    out += central;
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<std::uint32_t>(entries.size()));
    Put16(out, static_cast<std::uint32_t>(entries.size()));
    Put32(out, static_cast<std::uint32_t>(central.size()));
    Put32(out, centralOffset);
    Put16(out, 0);  // comment
    return out;
}

// Where the central directory starts, as the end record says.
inline std::size_t CentralDirectoryOffset(const std::string& zip) {
    std::size_t end = zip.rfind("PK\x05\x06");
    std::uint32_t offset = 0;
    for (int i = 3; i >= 0; --i) offset = offset << 8 | static_cast<std::uint8_t>(zip[end + 16 + i]);
    return offset;
}

// A regular entry, deflated, with the given general purpose flags.
inline ZipEntry DeflatedEntry(const std::string& name, const std::string& data, std::uint16_t flags = 0) {
    ZipEntry entry;
    entry.name = name;
    entry.data = data;
    entry.method = Deflated;
    entry.flags = flags;
    return entry;
}

}  // namespace zip_test
