/*
 * Unpacks a zip archive into a folder in phases, so that a refused or failing archive leaves what
 * was there unchanged. First each entry is checked alone (name, type, encryption, method, size)
 * and against the others (duplicates, file-versus-folder clashes, total size); then the existing
 * target is checked for links and blocking entries. Only then are the files written and synced
 * into a hidden staging folder inside the target and renamed into place one by one. Each replaced
 * file is parked in a second hidden folder so Placement can undo every step, and both working
 * folders are removed when unpacking returns.
 */
#include "ZipExtract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

namespace kv::kvdownload {

namespace fs = std::filesystem;

namespace {

// Longest single name part accepted, the usual per-component file name limit.
constexpr std::size_t kMaxPartLength = 255;   // NAME_MAX
// Longest relative path accepted; the target folder is put in front later.
constexpr std::size_t kMaxPathLength = 4000;  // below PATH_MAX with the folder in front
constexpr std::size_t kChunk = 64 * 1024;
// The prefix of the two working folders inside the target folder.
constexpr const char* kWorkPrefix = ".kvunzip-";

std::string SystemError(int code) { return std::error_code(code, std::generic_category()).message(); }

// One checked archive entry, as ReadEntries collects it for the later phases.
struct Entry {
    zip_uint64_t index = 0;
    std::string path;  // relative, '/'-separated; "" for the folder itself
    bool folder = false;
    zip_uint64_t size = 0;
    // Permission for files whose archive gives no Unix mode.
    mode_t mode = 0644;
};

// Frees the archive handle when its unique_ptr goes.
struct ArchiveCloser {
    void operator()(zip_t* archive) const {
        if (archive) zip_discard(archive);  // opened read-only: nothing to write back
    }
};

struct EntryCloser {
    void operator()(zip_file_t* file) const {
        if (file) zip_fclose(file);
    }
};

// Owns one descriptor; copying is deleted so it is closed once.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now, reporting the result (a delayed write error shows here).
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        // fd_ is cleared first so the destructor does not close it again.
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// Removes a working folder and everything in it when the unpacking ends.
class WorkFolder {
public:
    WorkFolder() = default;
    // remove_all with an error code cannot throw here, and a failed removal is ignored.
    ~WorkFolder() {
        if (!path_.empty()) {
            std::error_code ec;
            fs::remove_all(path_, ec);
        }
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    // Makes a private folder named kWorkPrefix plus a random suffix inside parent; on failure
    // errno gives the reason.
    bool Make(const std::string& parent) {
        std::string pattern = parent + "/" + kWorkPrefix + "XXXXXX";
        if (!::mkdtemp(pattern.data())) return false;
        path_ = pattern;
        return true;
    }
    const std::string& Path() const { return path_; }
    std::string Name() const { return fs::path(path_).filename().string(); }

private:
    std::string path_;
};

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// "C:" and "c:foo" count as drive names; "1:" does not.
bool IsDriveName(std::string_view part) {
    return part.size() >= 2 && part[1] == ':' &&
           ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}

// What the archive says about an entry; false with the reason when it is refused.
bool DescribeEntry(zip_t* archive, zip_uint64_t index, Entry& entry, std::string& error) {
    zip_stat_t st;
    zip_stat_init(&st);
    // Without a name nothing else about the entry can be checked.
    if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) || !st.name) {
        error = "entry " + std::to_string(index) + " cannot be read: " + zip_strerror(archive);
        return false;
    }
    std::string why;
    if (!RelativeEntryPath(st.name, entry.path, entry.folder, why)) {
        error = "entry " + Quoted(st.name) + " is refused: " + why;
        return false;
    }
    entry.index = index;

    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    // Type and mode come only from entries made on Unix, whose top 16 attribute bits hold st_mode;
    // others keep the 0644 default and take their folder flag from a trailing slash. Mode 04777
    // becomes 0755 and 0444 becomes 0644.
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
        const mode_t mode = static_cast<mode_t>(attributes >> 16);
        const mode_t type = mode & S_IFMT;
        if (type == S_IFLNK) {
            error = "entry " + Quoted(st.name) + " is refused: it is a symbolic link";
            return false;
        }
        // A type of 0 means the archive gave only permission bits; it is taken as a plain file.
        if (type != 0 && type != S_IFREG && type != S_IFDIR) {
            error = "entry " + Quoted(st.name) + " is refused: it is a device or other special file";
            return false;
        }
        if (type == S_IFREG && entry.folder) {
            error = "entry " + Quoted(st.name) + " is refused: a file named as a folder";
            return false;
        }
        if (type == S_IFDIR) entry.folder = true;
        // Permission bits only: no set-user-id and the like from an archive, and
        // the owner can always replace the file at the next update.
        if ((mode & 0777) != 0) entry.mode = (mode & 0755) | 0600;
    }
    // Folders need no size, method or encryption check; they are only created, never read.
    if (entry.folder) return true;
    if (entry.path.empty()) {
        error = "entry " + Quoted(st.name) + " is refused: a file without a name";
        return false;
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
        error = "entry " + Quoted(st.name) + " is refused: it is encrypted";
        return false;
    }
    // A method libzip cannot decompress is refused now, before any file is written, not midway
    // through unpacking.
    if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0)) {
        error = "entry " + Quoted(st.name) + " is refused: its compression method is not supported";
        return false;
    }
    // The declared size feeds the total limit and later bounds the bytes read.
    if (!(st.valid & ZIP_STAT_SIZE)) {
        error = "entry " + Quoted(st.name) + " is refused: its size is unknown";
        return false;
    }
    entry.size = st.size;
    return true;
}

// Every entry, checked one by one and against each other.
bool ReadEntries(zip_t* archive, std::vector<Entry>& entries, std::set<std::string>& folders, std::string& error) {
    // A negative count is libzip's error signal.
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) {
        error = std::string("the archive cannot be read: ") + zip_strerror(archive);
        return false;
    }
    // Refused before any entry is examined.
    if (static_cast<zip_uint64_t>(count) > kMaxArchiveEntries) {
        error = "the archive has " + std::to_string(count) + " entries, more than " +
                std::to_string(kMaxArchiveEntries);
        return false;
    }
    std::uint64_t total = 0;
    std::set<std::string> files;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        Entry entry;
        if (!DescribeEntry(archive, i, entry, error)) return false;
        if (!entry.folder) {
            // The limit minus the total is compared so the sum cannot overflow: with a limit of
            // 100 and 90 counted, an entry of 11 is refused and one of 10 accepted.
            if (entry.size > kMaxUnpackedBytes - total) {
                error = "the archive unpacks to more than " + std::to_string(kMaxUnpackedBytes >> 20) + " MiB";
                return false;
            }
            total += entry.size;
            // Paths are compared after RelativeEntryPath normalised them, so "a/./b" and "a//b"
            // count as the same file.
            if (!files.insert(entry.path).second) {
                error = "entry " + Quoted(entry.path) + " appears twice";
                return false;
            }
        } else if (!entry.path.empty()) {
            // The root entry, with an empty path, is not added: the target itself is that folder.
            folders.insert(entry.path);
        }
        // The folders on the way to the entry.
        for (std::size_t slash = entry.path.find('/'); slash != std::string::npos;
             slash = entry.path.find('/', slash + 1))
            folders.insert(entry.path.substr(0, slash));
        // Entries keep archive order, which is the order files are later written and placed; the
        // loop above added every parent, so "a/b/c.txt" adds "a" and "a/b".
        entries.push_back(std::move(entry));
    }
    // Runs after all entries are seen, since a folder implied by a later entry, such as "x/y"
    // after a file "x", must still clash.
    for (const std::string& file : files) {
        if (folders.count(file)) {
            error = "entry " + Quoted(file) + " is both a file and a folder";
            return false;
        }
    }
    return true;
}

// What is already in the target folder must not lead elsewhere or block the entries.
bool CheckTarget(const std::string& target, const std::vector<Entry>& entries, const std::set<std::string>& folders,
                 std::string& error) {
    struct stat st {};
    // The set is ordered, so a folder is checked before anything inside it.
    for (const std::string& folder : folders) {
        const std::string path = target + "/" + folder;
        // lstat, so a link is seen as a link and not as what it points to.
        if (::lstat(path.c_str(), &st) != 0) {
            // A missing folder is fine; it is made later.
            if (errno == ENOENT) continue;
            error = Quoted(path) + " cannot be examined: " + SystemError(errno);
            return false;
        }
        if (S_ISLNK(st.st_mode)) {
            error = "entries in " + Quoted(folder) + " would be written through the link " + Quoted(path);
            return false;
        }
        if (!S_ISDIR(st.st_mode)) {
            error = Quoted(path) + " is in the way of the folder " + Quoted(folder);
            return false;
        }
    }
    // A file entry may replace an existing file, but not an existing folder.
    for (const Entry& entry : entries) {
        if (entry.folder) continue;
        const std::string path = target + "/" + entry.path;
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            error = "the folder " + Quoted(path) + " is in the way of the file " + Quoted(entry.path);
            return false;
        }
    }
    return true;
}

// On false, errno still holds the reason, which the caller reads.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Writes one entry to a new file in the staging folder; O_EXCL and O_NOFOLLOW make creation fail
// rather than reuse or follow anything at that name.
bool UnpackFile(zip_t* archive, const Entry& entry, const std::string& path, std::string& error) {
    Fd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, entry.mode));
    if (out.get() < 0) {
        error = Quoted(path) + " cannot be created: " + SystemError(errno);
        return false;
    }
    std::unique_ptr<zip_file_t, EntryCloser> in(zip_fopen_index(archive, entry.index, 0));
    if (!in) {
        error = "entry " + Quoted(entry.path) + " cannot be opened: " + zip_strerror(archive);
        return false;
    }
    std::vector<char> buffer(kChunk);
    zip_uint64_t written = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
        if (n < 0) {
            error = "entry " + Quoted(entry.path) + " is damaged: " + zip_file_strerror(in.get());
            return false;
        }
        if (n == 0) break;
        // The declared size bounded the whole archive; no more than that is taken.
        if (static_cast<zip_uint64_t>(n) > entry.size - written) {
            error = "entry " + Quoted(entry.path) + " holds more than its declared size";
            return false;
        }
        if (!WriteAll(out.get(), buffer.data(), static_cast<std::size_t>(n))) {
            error = Quoted(path) + " cannot be written: " + SystemError(errno);
            return false;
        }
        written += static_cast<zip_uint64_t>(n);
    }
    // A stream that ends early counts as damage too.
    if (written != entry.size) {
        error = "entry " + Quoted(entry.path) + " is shorter than its declared size";
        return false;
    }
    // On disk before it replaces anything: a crash must not leave a module cut short.
    if (::fsync(out.get()) != 0 || !out.Close()) {
        error = Quoted(path) + " cannot be written: " + SystemError(errno);
        return false;
    }
    return true;
}

// The steps of moving the unpacked files into place, so that a failure can undo them.
class Placement {
public:
    // backups is the folder where replaced targets are parked while placing goes on.
    explicit Placement(std::string backups) : backups_(std::move(backups)) {}

    // Records only folders it created, so Undo removes those and leaves existing ones; an existing
    // non-folder at the name fails with the EEXIST message.
    bool MakeFolder(const std::string& path, std::string& error) {
        if (::mkdir(path.c_str(), 0755) == 0) {
            made_.push_back(path);
            return true;
        }
        if (errno == EEXIST) {
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
        }
        error = Quoted(path) + " cannot be created: " + SystemError(errno);
        return false;
    }

    // An existing target is first renamed into backups under the step number, so the fourth placed
    // file's old version becomes backups/3. If the staged rename then fails, the backup goes
    // straight back and no step is recorded.
    bool Place(const std::string& staged, const std::string& target, std::string& error) {
        Step step{target, {}};
        struct stat st {};
        if (::lstat(target.c_str(), &st) == 0) {
            step.backup = backups_ + "/" + std::to_string(steps_.size());
            if (::rename(target.c_str(), step.backup.c_str()) != 0) {
                error = Quoted(target) + " cannot be replaced: " + SystemError(errno);
                return false;
            }
        }
        if (::rename(staged.c_str(), target.c_str()) != 0) {
            error = Quoted(target) + " cannot be replaced: " + SystemError(errno);
            if (!step.backup.empty()) ::rename(step.backup.c_str(), target.c_str());
            return false;
        }
        steps_.push_back(std::move(step));
        return true;
    }

    // Puts back what was there before, the last step first.
    void Undo() {
        // Each placed file is removed before its backup returns, last step first; folders go in
        // reverse order of making, and rmdir leaves any that still hold something.
        for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
            ::unlink(it->target.c_str());
            if (!it->backup.empty()) ::rename(it->backup.c_str(), it->target.c_str());
        }
        for (auto it = made_.rbegin(); it != made_.rend(); ++it) ::rmdir(it->c_str());
        steps_.clear();
        made_.clear();
    }

private:
    struct Step {
        std::string target;
        std::string backup;
    };
    std::string backups_;
    std::vector<Step> steps_;
    std::vector<std::string> made_;
};

// "a/b/c" gives "a"; a path without a slash gives itself.
std::string FirstPart(const std::string& path) { return path.substr(0, path.find('/')); }

}  // namespace

// Backslashes become slashes and empty or "." parts are dropped. The name is refused if it starts
// with '/', its first part names a drive, any part is "..", a part exceeds 255 bytes or the result
// exceeds 4000. "dir\.\file" gives "dir/file", and "dir/" gives "dir" with isFolder set.
bool RelativeEntryPath(std::string_view name, std::string& path, bool& isFolder, std::string& why) {
    path.clear();
    isFolder = false;
    if (name.empty()) {
        why = "it has no name";
        return false;
    }
    std::string text(name);
    for (char& c : text)
        if (c == '\\') c = '/';
    if (text.front() == '/') {
        why = "it is an absolute path";
        return false;
    }
    isFolder = text.back() == '/';
    std::size_t start = 0;
    bool first = true;
    // The <= test visits the part after the last slash once, even when empty; start then ends one
    // past the size.
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view part(text.data() + start, end - start);
        if (first && IsDriveName(part)) {
            why = "it names a drive";
            return false;
        }
        first = false;
        if (part == "..") {
            why = "it leads out of the folder";
            return false;
        }
        if (part.size() > kMaxPartLength) {
            why = "a part of its name is too long";
            return false;
        }
        if (!part.empty() && part != ".") {
            if (!path.empty()) path += '/';
            path.append(part);
        }
        start = end + 1;
    }
    if (path.size() > kMaxPathLength) {
        why = "its name is too long";
        return false;
    }
    // "." or "./" is the folder itself.
    if (path.empty()) isFolder = true;
    return true;
}

namespace {

// Unpacks the checked entries into a working folder inside the existing target
// folder, then moves them into place.
bool UnpackChecked(zip_t* archive, const std::string& target, const std::vector<Entry>& entries,
                   const std::set<std::string>& folders, std::string& error, int& files) {
    // Both working folders lie inside the target, so the final renames stay within one file
    // system.
    WorkFolder staging, backups;
    if (!staging.Make(target) || !backups.Make(target)) {
        error = "cannot write into " + Quoted(target) + ": " + SystemError(errno);
        return false;
    }
    for (const Entry& entry : entries) {
        const std::string first = FirstPart(entry.path);
        // An entry whose first part equals a working folder's random name would land in that
        // folder, so the archive is refused.
        if (first == staging.Name() || first == backups.Name()) {
            error = "entry " + Quoted(entry.path) + " collides with the unpacking folder";
            return false;
        }
    }
    // Set order makes a parent such as "a" before "a/b".
    for (const std::string& sub : folders) {
        if (::mkdir((staging.Path() + "/" + sub).c_str(), 0755) != 0) {
            error = "cannot write into " + Quoted(staging.Path()) + ": " + SystemError(errno);
            return false;
        }
    }
    // Every file is written and synced before anything in the target changes.
    for (const Entry& entry : entries) {
        if (!entry.folder && !UnpackFile(archive, entry, staging.Path() + "/" + entry.path, error)) return false;
    }

    Placement placement(backups.Path());
    for (const std::string& sub : folders) {
        if (!placement.MakeFolder(target + "/" + sub, error)) {
            // From here on a failure puts back everything done so far.
            placement.Undo();
            return false;
        }
    }
    int placed = 0;
    for (const Entry& entry : entries) {
        if (entry.folder) continue;
        if (!placement.Place(staging.Path() + "/" + entry.path, target + "/" + entry.path, error)) {
            placement.Undo();
            return false;
        }
        ++placed;
    }
    // files is set only on success.
    files = placed;
    return true;
}

}  // namespace

// Slashes are normalised and trailing ones removed, keeping a lone "/". The target may be missing;
// folders made for it are removed again if unpacking fails.
bool ExtractZip(zip_t* archive, const std::string& folder, std::string& error, int& files) {
    files = 0;
    error.clear();
    if (!archive || folder.empty()) {
        error = "no archive or no folder";
        return false;
    }
    std::string target = folder;
    for (char& c : target)
        if (c == '\\') c = '/';
    while (target.size() > 1 && target.back() == '/') target.pop_back();

    std::vector<Entry> entries;
    std::set<std::string> folders;
    if (!ReadEntries(archive, entries, folders, error)) return false;

    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            error = Quoted(target) + " is not a folder";
            return false;
        }
    } else if (errno != ENOENT) {
        error = Quoted(target) + " cannot be examined: " + SystemError(errno);
        return false;
    }
    if (!CheckTarget(target, entries, folders, error)) return false;

    // Everything is checked: from here on the archive may be written. Folders made
    // for it go again when it fails.
    std::vector<fs::path> made;
    std::error_code ec;
    // Walks up from the absolute target to the first existing folder: for /x/y/z with only /x
    // present it records /x/y/z, then /x/y.
    for (fs::path p = fs::absolute(target, ec); !ec && !p.empty() && !fs::exists(p, ec); p = p.parent_path())
        made.push_back(p);
    // If this fails, making the working folders fails next and reports it.
    fs::create_directories(target, ec);
    if (UnpackChecked(archive, target, entries, folders, error, files)) return true;
    for (const fs::path& p : made) ::rmdir(p.c_str());  // the deepest first
    return false;
}

// Opens read-only with ZIP_CHECKCONS so libzip checks the archive's consistency on open; the open
// error code is turned into text through a zip_error_t.
bool ExtractZipFile(const std::string& archivePath, const std::string& folder, std::string& error, int& files) {
    files = 0;
    int code = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(archivePath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!archive) {
        zip_error_t why;
        zip_error_init_with_code(&why, code);
        error = Quoted(archivePath) + " is not a readable zip archive: " + zip_error_strerror(&why);
        zip_error_fini(&why);
        return false;
    }
    return ExtractZip(archive.get(), folder, error, files);
}

}  // namespace kv::kvdownload
