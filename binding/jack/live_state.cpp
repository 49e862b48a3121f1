/*
 * Keeps the live settings between runs as one small file. liveStatePath works out where it lies,
 * liveStateLoad reads it once at the start, and liveStateSave replaces it whenever the caller has
 * values to keep. Loading writes to the caller's values only after the whole image has decoded, so
 * an absent or bad file leaves the values that were there before. A bad file is renamed aside
 * before the load returns. Saving goes through folder, temporary file, flush and rename in that
 * order, and a failure up to the rename removes the temporary and reports one line of text.
 */
#include "binding/jack/live_state.h"

#include "params/state.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// A path without a slash lies in the current folder, so it gives "."; "a/b/live.state" gives
// "a/b".
std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// mkdir -p; true when the folder exists afterwards.
bool makeFolders(const std::string& folder, std::string* message)
{
    // Starting at 1 skips the root slash, and running up to size() includes the last part, which
    // has no slash after it: "/a/b" makes "/a" at 2 and "/a/b" at 4.
    for (size_t at = 1; at <= folder.size(); ++at)
    {
        if (at != folder.size() && folder[at] != '/')
        {
            continue;
        }
        const std::string part = folder.substr(0, at);
        // EEXIST is the usual case for the upper parts. It also comes back when a plain file has
        // that name, which is why the whole path is checked with stat below.
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
        {
            *message = "cannot make the folder " + part + ": " + std::strerror(errno);
            return false;
        }
    }
    struct stat st = {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    {
        *message = folder + " is not a folder";
        return false;
    }
    return true;
}

// write may take fewer bytes than asked for, so the loop moves on by what was taken. A signal
// before the first byte is retried; a result of 0 counts as failure, so the loop cannot spin.
bool writeAll(int fd, const uint8_t* bytes, size_t size)
{
    while (size > 0)
    {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n <= 0)
        {
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Moves a bad file aside under a name with the time in it, so that no earlier one is lost.
std::string keepAside(const std::string& path)
{
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string aside = path + ".bad-" + stamp;
    // The stamp has a resolution of one second, so a second bad file within the same second gets
    // -1, -2 and so on after it.
    for (int n = 1; access(aside.c_str(), F_OK) == 0 && n < 100; ++n)
    {
        aside = path + ".bad-" + stamp + "-" + std::to_string(n);
    }
    if (rename(path.c_str(), aside.c_str()) != 0)
    {
        return "could not be renamed aside (" + std::string(std::strerror(errno)) +
               "); it is left as it is and overwritten at the next save";
    }
    return "kept as " + aside;
}

} // namespace

std::string liveStatePath()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string base;
    if (state != nullptr && state[0] == '/')
    {
        base = state;
    }
    else
    {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] == '\0')
        {
            // An empty path tells the caller that there is nowhere to keep settings; it is not an
            // error here.
            return std::string();
        }
        base = std::string(home) + "/.local/state";
    }
    return base + "/vd-overdrive/live.state";
}

liveStateRead
liveStateLoad(const std::string& path, float values[PARAMETER_COUNT], std::string* message)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Only a missing file is the normal first start. Any other failure to open, such as missing
    // permission, goes on as a fault and is reported as bad.
    if (fd < 0 && errno == ENOENT)
    {
        return liveStateRead::absent;
    }
    std::string fault;
    uint8_t image[STATE_IMAGE_SIZE + 1] = {};
    int64_t length = 0;
    if (fd < 0)
    {
        fault = std::string("cannot be read: ") + std::strerror(errno);
    }
    else
    {
        // One byte more than an image: a longer file is not one.
        while (length < STATE_IMAGE_SIZE + 1)
        {
            const ssize_t n =
                read(fd, image + length, static_cast<size_t>(STATE_IMAGE_SIZE + 1 - length));
            if (n < 0 && errno == EINTR)
            {
                continue;
            }
            if (n < 0)
            {
                fault = std::string("cannot be read: ") + std::strerror(errno);
                // The fault set here also keeps the bytes read so far from being decoded below.
                break;
            }
            if (n == 0)
            {
                break;
            }
            length += n;
        }
        close(fd);
    }
    if (fault.empty())
    {
        float decoded[PARAMETER_COUNT];
        const stateBuffer buffer = {length > 0 ? image : nullptr, length};
        if (stateImageDecode(&buffer, decoded))
        {
            // A decoded value may still lie outside the range or between two steps, so each one
            // goes through the same snapping as a typed value.
            for (size_t d = 0; d < PARAMETER_COUNT; ++d)
            {
                values[d] = static_cast<float>(
                    parameterSnapAndClamp(&parameterInData[d], static_cast<double>(decoded[d])));
            }
            return liveStateRead::loaded;
        }
        // The length picks the reason: 12 bytes that did not decode hold a bad number, 13 means at
        // least one byte too many, and a 5-byte file is reported as "5 bytes long".
        fault = length == STATE_IMAGE_SIZE
                    ? std::string("holds a value that is not a number")
                    : (length > STATE_IMAGE_SIZE
                           ? std::string("is longer than the 12 bytes of a state")
                           : std::to_string(length) + " bytes long, not the 12 of a state");
    }
    *message = "the settings file " + path + " " + fault + "; starting from the defaults, " +
               keepAside(path);
    return liveStateRead::bad;
}

bool liveStateSave(const std::string& path,
                   const float values[PARAMETER_COUNT],
                   std::string* message)
{
    const std::string folder = folderOf(path);
    if (!makeFolders(folder, message))
    {
        return false;
    }
    uint8_t image[STATE_IMAGE_SIZE];
    stateImageEncode(values, image);
    // The process number keeps two running copies from writing into the same temporary file. It
    // lies in the same folder because rename cannot cross file systems.
    const std::string temp = path + ".tmp-" + std::to_string(getpid());
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        *message = "cannot write " + temp + ": " + std::strerror(errno);
        return false;
    }
    // The data must be on the disk before the rename; otherwise a power cut could leave the new
    // name on an empty or partial file.
    const bool written = writeAll(fd, image, sizeof image) && fsync(fd) == 0;
    // close may change errno, so the reason of a failed write is put away first. close stands
    // first in the condition so that it runs whether or not the write worked.
    const int savedErrno = errno;
    if (close(fd) != 0 || !written)
    {
        *message = "cannot write " + temp + ": " + std::strerror(written ? errno : savedErrno);
        unlink(temp.c_str());
        return false;
    }
    if (rename(temp.c_str(), path.c_str()) != 0)
    {
        *message = "cannot replace " + path + ": " + std::strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // By now the new file is in place, so a folder that cannot be opened or flushed does not turn
    // the save into a failure.
    if (dir >= 0)
    {
        fsync(dir);
        close(dir);
    }
    return true;
}
