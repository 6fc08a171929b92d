// tessarin-render as a user runs it, for the render tests: the binary beside
// the test executable, its output collected (standard output and error
// apart, or both on a pseudo-terminal), optionally as nobody or with a
// signal sent while it runs, and the PNGs read back with libpng.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <png.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace render_test {

namespace fs = std::filesystem;

// One of the build's tools, beside the test executable.
inline fs::path BuiltTool(const char* name) {
    return fs::read_symlink("/proc/self/exe").parent_path() / name;
}
inline fs::path RenderTool() { return BuiltTool("tessarin-render"); }

struct Picture {
    int width = 0;
    int height = 0;
    int colorType = -1;
    int bitDepth = 0;
    std::vector<std::uint8_t> pixels;  // colour indices, row by row (paletted)
    std::vector<std::uint8_t> rgb;     // red, green, blue of each pixel (8-bit RGB)
    std::vector<png_color> palette;
    std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// False when the file is missing or not a whole, well-formed PNG.
inline bool ReadPicture(const std::string& path, Picture& picture) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    picture.width = static_cast<int>(png_get_image_width(png, info));
    picture.height = static_cast<int>(png_get_image_height(png, info));
    picture.colorType = png_get_color_type(png, info);
    picture.bitDepth = png_get_bit_depth(png, info);
    png_colorp colors = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &colors, &count) != 0) picture.palette.assign(colors, colors + count);
    picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height, 0);
    // A 4-bit picture is read a byte a pixel, as an 8-bit one.
    if (picture.colorType == PNG_COLOR_TYPE_PALETTE && picture.bitDepth == 4) {
        png_set_packing(png);
        png_read_update_info(png, info);
    }
    if (picture.colorType == PNG_COLOR_TYPE_PALETTE && (picture.bitDepth == 8 || picture.bitDepth == 4)) {
        for (int y = 0; y < picture.height; ++y)
            png_read_row(png, &picture.pixels[static_cast<std::size_t>(y) * picture.width], nullptr);
        png_read_end(png, nullptr);
    } else if (picture.colorType == PNG_COLOR_TYPE_RGB && picture.bitDepth == 8) {
        picture.rgb.assign(picture.pixels.size() * 3, 0);
        for (int y = 0; y < picture.height; ++y)
            png_read_row(png, &picture.rgb[static_cast<std::size_t>(y) * picture.width * 3], nullptr);
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

// The art the tests render: the shared samples when present, and our demo,
// in name order.
inline std::vector<fs::path> SampleAndDemoFiles() {
    std::vector<fs::path> files;
    for (const char* directory : {TESSARIN_SAMPLES_DIR, TESSARIN_SOURCE_DIR "/demo"}) {
        std::error_code error;
        if (!fs::is_directory(directory, error)) continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(directory, error))
            if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct RunResult {
    int exitCode = -1;  // -1 when it ended by a signal or hung
    int signal = 0;
    bool hung = false;
    std::string out;  // standard output (on a terminal: both streams)
    std::string err;
    std::string both() const { return out + err; }
};

struct Launch {
    // Standard output and error on one pseudo-terminal, as in a terminal
    // session, instead of two pipes.
    bool terminal = false;
    // Run as nobody (only when the tests run as root).
    bool unprivileged = false;
    // Called about every 20 ms while the tool runs with its process id (the
    // leader of its own process group); true once it has done its part.
    std::function<bool(pid_t)> whileRunning;
    int timeoutMs = 120000;  // a functional limit: past it the run counts as hung
};

// Runs one of the build's tools with these arguments.
inline RunResult RunTool(const fs::path& toolPath, const std::vector<std::string>& arguments,
                         const Launch& launch = {}) {
    RunResult result;
    std::string tool = toolPath.string();
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    int master = -1;
    int slave = -1;
    if (launch.terminal) {
        winsize size{};
        size.ws_col = 100;
        size.ws_row = 30;
        if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return result;
    } else if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        return result;
    }
    pid_t child = fork();
    if (child == 0) {
        if (launch.terminal) {
            setsid();  // its own session and process group, the terminal its own
            ioctl(slave, TIOCSCTTY, 0);
            dup2(slave, STDOUT_FILENO);
            dup2(slave, STDERR_FILENO);
        } else {
            setpgid(0, 0);
            dup2(outPipe[1], STDOUT_FILENO);
            dup2(errPipe[1], STDERR_FILENO);
        }
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, STDIN_FILENO);
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        if (launch.unprivileged && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(201);
        std::vector<char*> argv{const_cast<char*>(tool.c_str())};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    if (!launch.terminal) setpgid(child, child);
    std::vector<int> fds;
    std::vector<std::string*> sinks;
    if (launch.terminal) {
        close(slave);
        fds = {master};
        sinks = {&result.out};
    } else {
        close(outPipe[1]);
        close(errPipe[1]);
        fds = {outPipe[0], errPipe[0]};
        sinks = {&result.out, &result.err};
    }
    auto start = std::chrono::steady_clock::now();
    bool ended = false;
    bool actionDone = !launch.whileRunning;
    int status = 0;
    for (;;) {
        std::vector<pollfd> waiting;
        for (int fd : fds)
            if (fd >= 0) waiting.push_back({fd, POLLIN, 0});
        if (ended && waiting.empty()) break;
        if (!waiting.empty()) {
            poll(waiting.data(), waiting.size(), 20);
        } else {
            usleep(20000);
        }
        for (const pollfd& p : waiting) {
            if (p.revents == 0) continue;
            std::size_t index = 0;
            while (fds[index] != p.fd) ++index;
            char buffer[65536];
            ssize_t n = read(p.fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[index]->append(buffer, static_cast<std::size_t>(n));
            } else {
                // The end of a stream; a terminal reports EIO once its last
                // writer is gone.
                close(p.fd);
                fds[index] = -1;
            }
        }
        if (!ended && waitpid(child, &status, WNOHANG) == child) ended = true;
        if (!ended && !actionDone) actionDone = launch.whileRunning(child);
        auto elapsed = std::chrono::steady_clock::now() - start;
        if (!ended && elapsed > std::chrono::milliseconds(launch.timeoutMs)) {
            kill(-child, SIGKILL);
            waitpid(child, &status, 0);
            ended = true;
            result.hung = true;
        }
    }
    if (!result.hung && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

inline RunResult RunRender(const std::vector<std::string>& arguments, const Launch& launch = {}) {
    return RunTool(RenderTool(), arguments, launch);
}

}  // namespace render_test
