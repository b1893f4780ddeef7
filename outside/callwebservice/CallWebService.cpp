// The web-service library CallWebService: the entry of kv/CallWebService.h. Only
// it is exported (CallWebService.map); no exception crosses the C boundary.
#include "kv/CallWebService.h"

#include <QCoreApplication>

#include <atomic>
#include <cstring>
#include <mutex>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "Post.h"

namespace {

// The text into the caller's buffer, cut at a character boundary so that the
// buffer always holds valid UTF-8 and its terminating zero.
void SetErrorText(char* buffer, std::size_t capacity, const std::string& text) noexcept {
    if (!buffer || capacity == 0) return;
    std::size_t size = text.size();
    if (size > capacity - 1) {
        size = capacity - 1;
        while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
    }
    std::memcpy(buffer, text.data(), size);
    buffer[size] = '\0';
}

std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// A host without Qt gets a core application object for the length of one call;
// Qt Network needs one for its event processing. Nothing of it stays behind.
// Such calls take turns: a second thread must not run its call on the object
// the first one is about to remove.
class CallApplication {
public:
    CallApplication() : lock_(Mutex(), std::defer_lock) {
        QCoreApplication* current = QCoreApplication::instance();
        if (current && current != Own().load()) return;
        lock_.lock();
        if (QCoreApplication::instance()) return;
        app_ = std::make_unique<QCoreApplication>(argc_, argv_);
        Own().store(app_.get());
    }
    ~CallApplication() {
        if (!app_) return;
        Own().store(nullptr);
        app_.reset();
    }
    CallApplication(const CallApplication&) = delete;
    CallApplication& operator=(const CallApplication&) = delete;

private:
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::atomic<QCoreApplication*>& Own() {
        static std::atomic<QCoreApplication*> own{nullptr};
        return own;
    }
    static inline char name_[] = "CallWebService";
    static inline char* argv_[] = {name_, nullptr};
    static inline int argc_ = 1;
    std::unique_lock<std::mutex> lock_;
    std::unique_ptr<QCoreApplication> app_;
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int CallWebServiceFx(const char* address, const char* operation,
                                                            const char* request, const char* answerFile,
                                                            char* errorText, size_t errorTextSize) {
    SetErrorText(errorText, errorTextSize, {});
    kv::callwebservice::PostResult result;
    try {
        CallApplication application;
        result = kv::callwebservice::Post(Text(address), Text(operation), Text(request), Text(answerFile),
                                          kv::callwebservice::LimitsFromEnvironment());
    } catch (const std::bad_alloc&) {
        result = {CWS_INTERNAL, "out of memory"};
    } catch (const std::exception& e) {
        result = {CWS_INTERNAL, e.what()};
    } catch (...) {
        result = {CWS_INTERNAL, "the web service call failed"};
    }
    SetErrorText(errorText, errorTextSize, result.error);
    return result.code;
}

}  // extern "C"

// The exported entry has exactly the type the callers cast it to.
static_assert(std::is_same_v<decltype(&CallWebServiceFx), KvCallWebServiceFxFunc>);
