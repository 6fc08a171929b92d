// A fresh folder under the temporary directory for one test, removed with
// everything in it when the test is done. By default it is the current
// directory meanwhile (the program opens names relative to it), and the
// previous one comes back at the end.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

class ScratchFolder {
public:
    enum Use { EnterIt, StayOutside };

    explicit ScratchFolder(Use use = EnterIt) {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessarin-test-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) == nullptr) std::abort();
        path_ = buffer.data();
        // Unprivileged runs of the program must be able to enter it too.
        chmod(path_.c_str(), 0755);
        if (use == EnterIt) {
            previous_ = std::filesystem::current_path();
            std::filesystem::current_path(path_);
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!previous_.empty()) std::filesystem::current_path(previous_, ignored);
        // Give back permissions a test took away, so that everything goes.
        for (auto it = std::filesystem::recursive_directory_iterator(
                 path_, std::filesystem::directory_options::skip_permission_denied, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
            if (!it->is_symlink(ignored)) chmod(it->path().c_str(), 0755);
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Names are relative to the folder.
    void Write(const std::string& name, const std::string& bytes = "x") const {
        std::ofstream out(*this / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        EXPECT_TRUE(out.good()) << name;
    }
    void AddFolder(const std::string& name) const {
        EXPECT_EQ(mkdir((*this / name).c_str(), 0755), 0) << name;
    }
    void AddFifo(const std::string& name) const {
        EXPECT_EQ(mkfifo((*this / name).c_str(), 0644), 0) << name;
    }
    void AddLink(const std::string& target, const std::string& name) const {
        EXPECT_EQ(symlink(target.c_str(), (*this / name).c_str()), 0) << name;
    }

private:
    std::string path_;
    std::filesystem::path previous_;
};
