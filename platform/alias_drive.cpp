// A drive under which one more name opens a file: a name that a DOS command
// line can carry (no blank, no control byte) stands for one that it cannot,
// so that such a file can still be handed to the program by name. Every
// other name goes to the drive below as it is.
#include "platform/command_tail.h"
#include "platform/drive.h"

namespace {

class AliasDrive : public Drive {
public:
    AliasDrive(Drive* drive, const Text& alias, const Text& target)
        : drive_(drive), alias_(alias), target_(target) {}
    ~AliasDrive() override { delete drive_; }

    std::uint16_t Open(const Text& name, std::uint8_t access, DriveFile*& file) override {
        return drive_->Open(RealName(name), access, file);
    }
    std::uint16_t StartSearch(DriveSearch*& search) override { return drive_->StartSearch(search); }
    SauceRecord ReadSauce(const Text& name) override { return drive_->ReadSauce(RealName(name)); }
    Text RealName(const Text& name) override {
        return TextsEqual(name, alias_) ? target_ : drive_->RealName(name);
    }

private:
    Drive* drive_;
    Text alias_;
    Text target_;
};

}  // namespace

Drive* WithAlias(Drive* drive, const Text& alias, const Text& target) {
    return new AliasDrive(drive, alias, target);
}

Text CarriableName(const Text& name) {
    Text alias = name;
    MakeCarriable(alias.chars, alias.length);
    return alias;
}
