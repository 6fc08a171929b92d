// The memory drive: one file held as a pack entry's reader got it, read as
// a file of a folder is, its read fault where the reader met one.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/drive.h"
#include "platform/pc.h"

namespace {

// Reads in chunks of 4 until a read fails or delivers nothing, so ten bytes come as 4, 4, 2 and
// then the end. What was read before a fault is still returned, and error keeps the code of the
// last read.
std::string ReadAll(DriveFile& file, std::uint16_t& error) {
    std::string bytes;
    std::uint8_t chunk[4];
    for (;;) {
        std::uint16_t delivered = 0;
        error = file.Read(chunk, sizeof chunk, delivered);
        if (error != 0 || delivered == 0) return bytes;
        bytes.append(reinterpret_cast<const char*>(chunk), delivered);
    }
}

TEST(MemoryDrive, HoldsOneFileItsBytesThenItsEndOrItsFault) {
    for (bool fault : {false, true}) {
        SCOPED_TRACE(fault);
        std::unique_ptr<Drive> drive(NewMemoryDrive({"ART.ANS", "ABCDEFGHIJ", fault, ""}));
        DriveFile* file = nullptr;
        ASSERT_EQ(drive->Open(TextOf("ART.ANS"), 0, file), 0);
        // Takes over the opened file, so the later Open calls can reuse the bare pointer without
        // losing it.
        std::unique_ptr<DriveFile> open(file);
        std::uint16_t error = 0;
        EXPECT_EQ(ReadAll(*open, error), "ABCDEFGHIJ");
        // The fault comes only after all ten bytes have been delivered, as DOS error 30, a read
        // fault.
        EXPECT_EQ(error, fault ? 30 : 0);
        EXPECT_EQ(open->Close(), 0);
        EXPECT_EQ(drive->Open(TextOf("OTHER.ANS"), 0, file), 2);
        // Mode 2 asks for reading and writing, which is refused with 5, access denied, though the
        // name exists.
        EXPECT_EQ(drive->Open(TextOf("ART.ANS"), 2, file), 5) << "read-only";
        DriveSearch* search = nullptr;
        ASSERT_EQ(drive->StartSearch(search), 0);
        std::unique_ptr<DriveSearch> searching(search);
        DriveEntry entry;
        ASSERT_EQ(searching->Next(entry), 0);
        EXPECT_TRUE(TextEquals(entry.name, "ART.ANS"));
        // The size is that of the bytes held, with or without the fault.
        EXPECT_EQ(entry.size, 10u);
        EXPECT_EQ(searching->Next(entry), DosErrorNoMoreFiles);
    }
}

TEST(MemoryDrive, ItsSauceRecordComesFromTheTailItHolds) {
    // After the 7 bytes of mark and version come a title of 35 (4 + 31) and an author of 20 (6 +
    // 14), padded with spaces that the reader must trim. That makes 62, and 66 NULs fill the
    // record to 128.
    std::string record =
        "SAUCE00" + std::string("Held") + std::string(31, ' ') + "Writer" + std::string(14, ' ');
    record += std::string(128 - record.size(), '\0');
    std::unique_ptr<Drive> known(NewMemoryDrive({"ART.ANS", "art" + record, false, record}));
    SauceRecord sauce = known->ReadSauce(TextOf("ART.ANS"));
    EXPECT_TRUE(sauce.present);
    EXPECT_EQ(sauce.title, "Held");
    EXPECT_EQ(sauce.author, "Writer");
    EXPECT_FALSE(known->ReadSauce(TextOf("OTHER.ANS")).present);
    std::unique_ptr<Drive> unknown(NewMemoryDrive({"ART.ANS", "art", false, ""}));
    EXPECT_FALSE(unknown->ReadSauce(TextOf("ART.ANS")).present);
}

}  // namespace
