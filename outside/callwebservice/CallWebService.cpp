// The web-service library CallWebService: the entry of kv/CallWebService.h. Only
// it is exported (CallWebService.map); no exception crosses the C boundary.
#include "kv/CallWebService.h"

#include <QCoreApplication>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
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
// Those calls run one after another on one thread of this library's own: Qt
// takes the thread that makes the first core application for the process's main
// thread, and objects made and removed on ever-new caller threads leave pieces of
// Qt's thread bookkeeping behind (and race with the exit of the thread before).
class CallThread {
public:
    using Result = kv::callwebservice::PostResult;

    // Made once and never ended: the library stays loaded (it is linked nodelete),
    // and a thread joined at exit would tear down Qt's thread data after Qt's own
    // globals are gone.
    static CallThread& Instance() {
        static CallThread* thread = new CallThread;
        return *thread;
    }

    Result Run(std::function<Result()> call) {
        std::promise<Result> done;
        auto result = done.get_future();
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back({std::move(call), std::move(done)});
        }
        wake_.notify_one();
        return result.get();
    }

    // The host owns a core application that is not this library's.
    static bool HostHasApplication() {
        QCoreApplication* current = QCoreApplication::instance();
        return current && current != Own().load();
    }

private:
    struct Task {
        std::function<Result()> call;
        std::promise<Result> done;
    };

    CallThread() { std::thread([this] { Serve(); }).detach(); }

    void Serve() {
        for (;;) {
            Task task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !tasks_.empty(); });
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            std::unique_ptr<QCoreApplication> app;
            Result result;
            std::exception_ptr failure;
            try {
                if (!QCoreApplication::instance()) {
                    app = std::make_unique<QCoreApplication>(argc_, argv_);
                    Own().store(app.get());
                }
                result = task.call();
            } catch (...) {
                failure = std::current_exception();
            }
            // The object is gone before the caller goes on: it may make its own.
            if (app) {
                Own().store(nullptr);
                app.reset();
            }
            if (failure)
                task.done.set_exception(failure);
            else
                task.done.set_value(std::move(result));
        }
    }

    static std::atomic<QCoreApplication*>& Own() {
        static std::atomic<QCoreApplication*> own{nullptr};
        return own;
    }
    static inline char name_[] = "CallWebService";
    static inline char* argv_[] = {name_, nullptr};
    static inline int argc_ = 1;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int CallWebServiceFx(const char* address, const char* operation,
                                                            const char* request, const char* answerFile,
                                                            char* errorText, size_t errorTextSize) {
    SetErrorText(errorText, errorTextSize, {});
    kv::callwebservice::PostResult result;
    try {
        auto call = [address = Text(address), operation = Text(operation), request = Text(request),
                     answerFile = Text(answerFile)] {
            return kv::callwebservice::Post(address, operation, request, answerFile,
                                            kv::callwebservice::LimitsFromEnvironment());
        };
        result = CallThread::HostHasApplication() ? call() : CallThread::Instance().Run(call);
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
