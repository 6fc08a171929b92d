// Which picture module draws a kind of entry: the format of a text-mode
// kind (text_mode_picture.h) and of an image (image_picture.h).
#pragma once

#include <optional>

#include "hosts/kinds/entry_kind.h"
#include "hosts/kinds/image_picture.h"
#include "hosts/kinds/text_mode_picture.h"

inline std::optional<TextModeFormat> TextModeFormatOf(EntryKind kind) {
    switch (kind) {
        case EntryKind::XBin:
            return TextModeFormat::XBin;
        case EntryKind::BinaryText:
            return TextModeFormat::Binary;
        case EntryKind::ArtworxAdf:
            return TextModeFormat::ArtWorx;
        case EntryKind::IceDrawIdf:
            return TextModeFormat::IceDraw;
        case EntryKind::TundraDraw:
            return TextModeFormat::TundraDraw;
        case EntryKind::PcBoard:
            return TextModeFormat::PcBoard;
        default:
            return std::nullopt;
    }
}
