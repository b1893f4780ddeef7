/*
 * Sends one request text as an HTTP POST and writes the answer body into a file, with limits on
 * time, size and redirects. Post first checks its arguments, then builds the request on a local
 * QNetworkAccessManager and runs its own event loop until the reply finishes. While the loop runs,
 * signal handlers judge each redirect, stop an answer that grows too large, and let a timer abort
 * the call. The first failure any of them records is kept and aborts the reply. Afterwards the
 * status and length are checked, and WriteAnswer stores the body through a temporary file and a
 * rename.
 */
#include "Post.h"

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
#include <cstdlib>
#include <system_error>

#include "kv/CallWebService.h"

namespace kv::callwebservice {

namespace {

// Caps how many redirects Qt follows for one POST.
constexpr int kMaxRedirects = 5;
// The largest time-out the environment may set, ten minutes; a larger value is ignored and the
// default stays.
constexpr int kMaxTimeoutMs = 600000;

std::string SystemError(int code) { return std::error_code(code, std::generic_category()).message(); }

PostResult Failure(int code, std::string error) { return {code, std::move(error)}; }

bool IsHttp(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

// The body into the answer file: under a temporary name beside it, renamed over
// it only when all of it is written.
PostResult WriteAnswer(const std::string& path, const QByteArray& body) {
    // mkostemp replaces the six X with unique characters, so the temporary file sits in the answer
    // file's own directory and the rename stays on one file system.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return Failure(CWS_ANSWER_FILE, "\"" + path + "\" cannot be written: " + SystemError(errno));
    // The umask can only be read by setting it, so it is set to 0 and restored at once; the file
    // then gets the mode an ordinary create would give, e.g. 0644 under umask 022, instead of
    // mkostemp's 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    const char* data = body.constData();
    std::size_t left = static_cast<std::size_t>(body.size());
    int failed = 0;
    // write may take fewer bytes than asked, so the loop advances by what was written; EINTR is
    // retried.
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            failed = errno;
            break;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // A close error counts only when nothing failed earlier, so the first errno is the one
    // reported.
    if (::close(fd) != 0 && !failed) failed = errno;
    // The rename comes only after every byte was written and closed, so the answer file holds
    // either its old content or the whole new body.
    if (!failed && ::rename(temp.c_str(), path.c_str()) != 0) failed = errno;
    if (failed) {
        ::unlink(temp.c_str());
        return Failure(CWS_ANSWER_FILE, "\"" + path + "\" cannot be written: " + SystemError(failed));
    }
    return {CWS_OK, {}};
}

// Unknown protocols and insecure redirects count as unsupported addresses; every other Qt error
// counts as a connection failure.
int ConnectionCode(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::InsecureRedirectError:
        return CWS_UNSUPPORTED;
    default:
        return CWS_CONNECTION;
    }
}

}  // namespace

PostLimits LimitsFromEnvironment() {
    PostLimits limits;
    // Only a whole decimal number within 1..600000 is taken: "30000ms", "0" or an empty value keep
    // the default of 20000.
    if (const char* text = std::getenv("KVN_CALLWEBSERVICE_TIMEOUT_MS")) {
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(text, &end, 10);
        if (errno == 0 && end != text && *end == '\0' && value >= 1 && value <= kMaxTimeoutMs)
            limits.timeoutMs = static_cast<int>(value);
    }
    return limits;
}

PostResult Post(const std::string& address, const std::string& operation, const std::string& request,
                const std::string& answerFile, const PostLimits& limits) {
    // An empty operation is allowed; it only leaves out the SOAPAction header.
    if (address.empty() || answerFile.empty()) return Failure(CWS_INVALID_ARGUMENT, "no address or no answer file");
    for (const char c : operation) {
        // The name becomes a header value: a line break would start a header of its own.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '"')
            return Failure(CWS_INVALID_ARGUMENT, "the operation name holds a control character or a quote");
    }
    // StrictMode rejects a malformed address instead of letting Qt repair it.
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return Failure(CWS_INVALID_ARGUMENT, address + " is no address");
    if (!IsHttp(url)) return Failure(CWS_UNSUPPORTED, address + ": only http and https addresses are supported");
    if (url.host().isEmpty()) return Failure(CWS_INVALID_ARGUMENT, address + " names no host");
    // Checked after the arguments, so a bad argument is reported as such even without an
    // application object.
    if (!QCoreApplication::instance()) return Failure(CWS_INTERNAL, "no Qt application object");

    // Backslashes become slashes, e.g. "C:\out\a.xml" becomes "C:/out/a.xml".
    std::string path = answerFile;
    for (char& c : path)
        if (c == '\\') c = '/';

    // The state outlives the manager, which deletes its reply.
    QByteArray body;
    int failure = CWS_OK;
    std::string failureText;
    QNetworkAccessManager manager;
    QNetworkRequest post(url);
    post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/xml; charset=utf-8"));
    if (!operation.empty()) post.setRawHeader("SOAPAction", "\"" + QByteArray::fromStdString(operation) + "\"");
    post.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("CallWebService"));
    // The bytes as sent, so that their number is what the size limit counts.
    post.setRawHeader("Accept-Encoding", "identity");
    // Each redirect is judged here: a POST must not be led to another kind of address.
    post.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    post.setMaximumRedirectsAllowed(kMaxRedirects);
    QNetworkReply* reply = manager.post(post, QByteArray::fromStdString(request));

    // Only the first failure is kept; aborting makes the reply finish, which ends the event loop.
    auto fail = [&](int code, std::string text) {
        if (failure != CWS_OK) return;
        failure = code;
        failureText = std::move(text);
        reply->abort();
    };
    auto tooLarge = [&] {
        // The limit is shown in whole MiB: 8388608 >> 20 gives 8.
        fail(CWS_TOO_LARGE, address + ": the answer is larger than " +
                                std::to_string(limits.maxAnswerBytes >> 20) + " MiB");
    };
    auto drain = [&] {
        while (failure == CWS_OK && reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(64 * 1024);
            if (chunk.isEmpty()) break;
            // Compares the chunk with the room left rather than adding to the size; a body that
            // reaches exactly the limit is still accepted.
            if (chunk.size() > limits.maxAnswerBytes - body.size()) {
                tooLarge();
                return;
            }
            body += chunk;
        }
    };
    // With the user-verified policy, Qt follows a redirect only after redirectAllowed is emitted;
    // leaving it out stops at that redirect, and a step from https down to http is refused.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl& target) {
        const QUrl from = reply->url();
        if (!IsHttp(target))
            fail(CWS_UNSUPPORTED, address + ": redirected to " + target.toDisplayString().toStdString() +
                                      ", which is no http address");
        else if (from.scheme().toLower() == u"https" && target.scheme().toLower() == u"http")
            fail(CWS_UNSUPPORTED, address + ": redirected from https to " + target.toDisplayString().toStdString());
        else
            emit reply->redirectAllowed();
    });
    // A declared Content-Length over the limit aborts the reply before any body bytes are read.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limits.maxAnswerBytes) tooLarge();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, drain);
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setInterval(limits.timeoutMs);
    // One deadline covers the whole call, redirects included, not each read.
    QObject::connect(&deadline, &QTimer::timeout, reply, [&] {
        fail(CWS_TIMEOUT, address + ": no answer within " + std::to_string(limits.timeoutMs) + " ms");
    });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start();
    // The caller's windows are not to be used while their thread waits here.
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    deadline.stop();
    // Picks up bytes that arrived together with the end of the reply and were never handed to a
    // readyRead handler.
    drain();
    // The handlers capture locals by reference; disconnecting keeps later signals from the reply
    // from reaching them while the manager removes it.
    QObject::disconnect(reply, nullptr, nullptr, nullptr);

    // A failure recorded here outranks the error Qt then reports for the aborted reply.
    if (failure != CWS_OK) return Failure(failure, failureText);
    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // An error status with a body is still an answer (a SOAP fault); without any
    // status there was no answer at all.
    if (!statusValue.isValid()) {
        const std::string reason = error != QNetworkReply::NoError ? reply->errorString().toStdString()
                                                                   : std::string("no answer");
        return Failure(ConnectionCode(error), address + ": " + reason);
    }
    const int status = statusValue.toInt();
    if (status >= 300 && status <= 399) {
        // Qt does not offer a redirect to another kind of address for judging; it
        // stops there.
        const QByteArray location = reply->rawHeader("Location");
        // Location may be relative, so it is resolved against the last address reached.
        const QUrl target = reply->url().resolved(QUrl::fromEncoded(location));
        if (!location.isEmpty() && !IsHttp(target))
            return Failure(CWS_UNSUPPORTED, address + ": redirected to " + target.toDisplayString().toStdString() +
                                                ", which is no http address");
        return Failure(CWS_HTTP_STATUS, address + ": the server answered " + std::to_string(status) +
                                            " and the redirect could not be followed");
    }
    // A 2xx status together with a network error means the transfer broke off in the middle of the
    // body.
    if (status >= 200 && status <= 299 && error != QNetworkReply::NoError)
        return Failure(CWS_CONNECTION, address + ": " + reply->errorString().toStdString());
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // E.g. a declared 2048 with 1000 received gives "1000 of 2048 bytes arrived".
    if (length.isValid() && length.toLongLong() != body.size())
        return Failure(CWS_CONNECTION, address + ": " + std::to_string(body.size()) + " of " +
                                           std::to_string(length.toLongLong()) + " bytes arrived");
    // The body is written before the status is judged, so an error answer still reaches the file;
    // a write failure is returned in its place.
    PostResult written = WriteAnswer(path, body);
    if (written.code != CWS_OK) return written;
    if (status < 200 || status > 299) {
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        // E.g. a 500 answer gives "…answered 500 Internal Server Error" when Qt supplies the
        // reason phrase.
        return Failure(CWS_HTTP_STATUS, address + ": the server answered " + std::to_string(status) +
                                            (reason.isEmpty() ? std::string() : " " + reason.toStdString()));
    }
    return written;
}

}  // namespace kv::callwebservice
