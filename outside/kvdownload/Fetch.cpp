/*
 * Copies a central file into a local target, either from an http(s) address through Qt's network
 * stack or from a local path or file address by plain reads. Both ways write into a PendingFile,
 * which is a temporary file created beside the target. The target is replaced by a rename only
 * after every byte arrived, the size checks passed and the data was synced. On any earlier return,
 * PendingFile's destructor removes the temporary file. FetchFile picks the way from the shape of
 * the name, and each outcome comes back as a FetchResult holding a code, the bytes moved and an
 * error text.
 */
#include "Fetch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <system_error>
#include <vector>

#include "kv/KVDownLoad.h"

namespace kv::kvdownload {

namespace {

// Read size for both the local copy and the network drain: 64 KiB per step.
constexpr std::size_t kChunk = 64 * 1024;
// Given to Qt as the most redirects an http(s) request may follow.
constexpr int kMaxRedirects = 5;

std::string SystemError(int code) { return std::error_code(code, std::generic_category()).message(); }

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// Bytes defaults to 0 for failures before any data moved; later failures pass the count so far.
FetchResult Failure(int code, std::string error, std::int64_t bytes = 0) { return {code, bytes, std::move(error)}; }

// The file being fetched, under a temporary name beside the target. It replaces
// the target only through Commit; otherwise it is removed, and the target stays
// as it was.
class PendingFile {
public:
    // Runs on every exit: closes a descriptor still open and, unless Commit succeeded, unlinks the
    // temporary file, so a failed fetch leaves nothing beside the target.
    ~PendingFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!temp_.empty() && !committed_) ::unlink(temp_.c_str());
    }

    // Must come before Write or Commit. The temporary name is the target plus a six-character
    // random suffix, so it lies in the same folder and the later rename stays within one file
    // system.
    bool Open(const std::string& target, std::string& error) {
        target_ = target;
        std::string pattern = target + ".XXXXXX";
        // mkostemp fills in the XXXXXX in place, which is why the pattern is copied to temp_ only
        // after success.
        fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd_ < 0) {
            error = Quoted(target) + " cannot be written: " + SystemError(errno);
            return false;
        }
        temp_ = pattern;
        // mkostemp makes the file private; a fetched file is an ordinary one.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, 0666 & ~mask);
        return true;
    }

    // Loops because write may store fewer bytes than asked. EINTR retries the same call; any other
    // error stops with a message that names the target rather than the temporary file.
    bool Write(const char* data, std::size_t size, std::string& error) {
        while (size > 0) {
            const ssize_t n = ::write(fd_, data, size);
            if (n < 0) {
                if (errno == EINTR) continue;
                error = Quoted(target_) + " cannot be written: " + SystemError(errno);
                return false;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    // fd_ is cleared first so the destructor never closes this descriptor again. fsync comes
    // before rename so the data is durable before it appears under the target name; committed_ is
    // set only after the rename, so any failure still lets the destructor remove the temporary
    // file.
    bool Commit(std::string& error) {
        const int fd = fd_;
        fd_ = -1;
        if (::fsync(fd) != 0 || ::close(fd) != 0) {
            error = Quoted(target_) + " cannot be written: " + SystemError(errno);
            return false;
        }
        // rename replaces a link at the target name itself, never what it points to.
        if (::rename(temp_.c_str(), target_.c_str()) != 0) {
            error = Quoted(target_) + " cannot be replaced: " + SystemError(errno);
            return false;
        }
        committed_ = true;
        return true;
    }

private:
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    bool committed_ = false;
};

// Copies a local file, testing the opened descriptor rather than the path, so the type and size
// checked are those of the file actually read.
FetchResult CopyLocalFile(const std::string& source, const std::string& target) {
    // O_NONBLOCK: a FIFO put in the file's place must not hang the caller.
    const int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return Failure(KVDL_SOURCE, Quoted(source) + " cannot be read: " + SystemError(errno));
    // Closes the source on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{in};
    struct stat st {};
    if (::fstat(in, &st) != 0) return Failure(KVDL_SOURCE, Quoted(source) + " cannot be read: " + SystemError(errno));
    // Only regular files are copied; a directory, FIFO or device fails with KVDL_SOURCE.
    if (!S_ISREG(st.st_mode)) return Failure(KVDL_SOURCE, Quoted(source) + " is not a regular file");
    // Checked before any target file is created. The message shifts right by 20 to show MiB, so
    // the 1 << 30 limit prints as 1024.
    if (st.st_size > kMaxDownloadBytes)
        return Failure(KVDL_TOO_LARGE, Quoted(source) + " is larger than " + std::to_string(kMaxDownloadBytes >> 20) +
                                           " MiB");
    PendingFile out;
    std::string error;
    if (!out.Open(target, error)) return Failure(KVDL_TARGET, error);
    std::vector<char> buffer(kChunk);
    std::int64_t copied = 0;
    // Reads until end of file, counting bytes against the size fstat reported.
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return Failure(KVDL_SOURCE, Quoted(source) + " cannot be read: " + SystemError(errno), copied);
        }
        if (n == 0) break;
        copied += n;
        // Stops before writing past the recorded size; the count then exceeds st_size and the
        // check below reports the change.
        if (copied > st.st_size) break;  // growing while it is read
        if (!out.Write(buffer.data(), static_cast<std::size_t>(n), error)) return Failure(KVDL_TARGET, error, copied);
    }
    // Catches a file that shrank and one that grew: a file measured at 100 bytes that yields 120
    // in one read ends with copied 120 and KVDL_TRUNCATED.
    if (copied != st.st_size)
        return Failure(KVDL_TRUNCATED, Quoted(source) + " changed while it was copied", copied);
    if (!out.Commit(error)) return Failure(KVDL_TARGET, error, copied);
    return {KVDL_OK, copied, {}};
}

// Downloads synchronously by running a local QEventLoop until the reply finishes. Data is drained
// into the pending file as it arrives, and a single-shot timer restarted on each sign of progress
// aborts a stalled transfer. After the loop come the callback failure, then the network error, the
// HTTP status and Content-Length, and only then the commit.
FetchResult FetchUrl(const QUrl& url, const std::string& target, const std::string& product, int stallSeconds) {
    const std::string address = url.toDisplayString().toStdString();
    // Without an application object the call fails before the target is touched.
    if (!QCoreApplication::instance())
        return Failure(KVDL_NO_APPLICATION, "fetching " + address + " needs a Qt application object");
    PendingFile out;
    std::string error;
    if (!out.Open(target, error)) return Failure(KVDL_TARGET, error);

    // The state outlives the manager, which deletes its reply.
    std::int64_t received = 0;
    // Holds the first error raised inside a callback; KVDL_OK means none so far.
    int failure = KVDL_OK;
    std::string failureText;
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // With a product name the agent reads "<product> KVDownLoad"; without one it is just
    // KVDownLoad.
    const QString agent = QString::fromStdString(product.empty() ? std::string() : product + " ") +
                          QStringLiteral("KVDownLoad");
    request.setHeader(QNetworkRequest::UserAgentHeader, agent);
    // The bytes as sent, so that their number can be held against Content-Length.
    request.setRawHeader("Accept-Encoding", "identity");
    // Qt follows redirects itself here but refuses one from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    // The manager owns the reply, so the reply lives until the manager is destroyed at the end of
    // this function.
    QNetworkReply* reply = manager.get(request);

    QTimer stall;
    stall.setSingleShot(true);
    stall.setInterval(stallSeconds * 1000);
    // Keeps only the first failure and aborts the reply; a later failure, such as a timeout after
    // a write error, cannot overwrite it. The abort makes the reply finish, which ends the loop.
    auto fail = [&](int code, std::string text) {
        if (failure != KVDL_OK) return;
        failure = code;
        failureText = std::move(text);
        reply->abort();
    };
    // Moves what the reply buffers into the pending file, at most kChunk at a time. The limit test
    // compares the chunk with the limit minus received, so no sum can overflow: with 1 GiB minus
    // 10 bytes received, a chunk of 11 fails and one of 10 passes.
    auto drain = [&] {
        while (failure == KVDL_OK && reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(kChunk);
            if (chunk.isEmpty()) break;
            if (chunk.size() > kMaxDownloadBytes - received) {
                fail(KVDL_TOO_LARGE, address + " is larger than " + std::to_string(kMaxDownloadBytes >> 20) + " MiB");
                return;
            }
            std::string writeError;
            if (!out.Write(chunk.constData(), static_cast<std::size_t>(chunk.size()), writeError)) {
                fail(KVDL_TARGET, writeError);
                return;
            }
            received += chunk.size();
        }
    };
    // With the reply as context object, the connection goes when the reply is deleted.
    QObject::connect(&stall, &QTimer::timeout, reply, [&] {
        fail(KVDL_TIMEOUT, address + ": no progress for " + std::to_string(stallSeconds) + " seconds");
    });
    auto progressed = [&] { stall.start(); };
    // Each readyRead restarts the stall timer and then drains, so buffered data does not pile up
    // in memory.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        progressed();
        drain();
    });
    // Headers and progress reports count as progress too, so a slow but moving transfer is not cut
    // off.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, progressed);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, progressed);
    QEventLoop loop;
    // finished, whether from success, error or abort, ends the local loop.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    stall.start();
    // The host's windows are not to be used while their thread waits here.
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Stopped before the final drain so no timeout fires while the last data is written.
    stall.stop();
    // Picks up data still buffered when finished came.
    drain();
    // The lambdas capture this function's locals by reference, so they are cut off before the
    // returns below.
    QObject::disconnect(reply, nullptr, nullptr, nullptr);

    if (failure != KVDL_OK) return Failure(failure, failureText, received);
    if (reply->error() != QNetworkReply::NoError)
        return Failure(KVDL_SOURCE, address + ": " + reply->errorString().toStdString(), received);
    // An absent status reads as 0 and fails the 2xx test as well.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299) {
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        return Failure(KVDL_SOURCE, address + ": the server answered " + std::to_string(status) + " " +
                                        reason.toStdString(),
                       received);
    }
    // The identity encoding asked above keeps the byte count comparable with this header; with no
    // header, no length check is made. Content-Length 5000 with 4096 received gives "4096 of 5000
    // bytes arrived".
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() != received)
        return Failure(KVDL_TRUNCATED, address + ": " + std::to_string(received) + " of " +
                                           std::to_string(length.toLongLong()) + " bytes arrived",
                       received);
    if (!out.Commit(error)) return Failure(KVDL_TARGET, error, received);
    return {KVDL_OK, received, {}};
}

}  // namespace

// Backslashes become slashes in the target, and in the central name when it is a path. A name with
// "://" is a URL: http and https (scheme in any case, host required) go to the network, file to a
// copy of its local path, and other schemes are refused; anything else is copied as a path.
FetchResult FetchFile(const std::string& central, const std::string& target, const std::string& product,
                      int stallSeconds) {
    if (central.empty() || target.empty()) return Failure(KVDL_INVALID_ARGUMENT, "no central file or no target file");
    std::string targetPath = target;
    for (char& c : targetPath)
        if (c == '\\') c = '/';
    const QString name = QString::fromStdString(central);
    if (name.contains(QLatin1String("://"))) {
        const QUrl url(name);
        const QString scheme = url.scheme().toLower();
        if (scheme == u"http" || scheme == u"https") {
            if (!url.isValid() || url.host().isEmpty()) return Failure(KVDL_INVALID_ARGUMENT, central + " is no address");
            return FetchUrl(url, targetPath, product, stallSeconds);
        }
        if (scheme != u"file") return Failure(KVDL_UNSUPPORTED, central + ": addresses of this kind are not supported");
        return CopyLocalFile(url.toLocalFile().toStdString(), targetPath);
    }
    std::string path = central;
    for (char& c : path)
        if (c == '\\') c = '/';
    return CopyLocalFile(path, targetPath);
}

}  // namespace kv::kvdownload
