/*
 * Turns request frame bodies into reply frame bodies for one client, with no socket involved.
 * HandleBody decodes a frame, hands the message to Handle, and encodes the reply. Every exception
 * on that path becomes an Error reply. Handle keeps the session's objects by id and binds the
 * session to one user on the first Create that names one. The factory and credential helpers build
 * the closures that a session is constructed with or given through RequireSignIn.
 */
#include "AppServerSession.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>

#include "dmReportCounter.h"

namespace kv::appserver {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

}  // namespace

int FreeDescriptors() {
    constexpr int kPlenty = 1 << 20;
    rlimit limit{};
    // With no limit, or a limit that cannot be read, the function reports plenty, so only the
    // system calls themselves can fail.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kPlenty;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return kPlenty;  // cannot tell: let the system calls decide
    long long open = -1;        // the directory's own descriptor is listed too
    // Names starting with '.' are skipped, which covers "." and "..". Example: a limit of 1024 and
    // 41 numbered entries (one of them this directory's own) gives 1024 - 40 = 984.
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') ++open;
    closedir(dir);
    const long long free = static_cast<long long>(limit.rlim_cur) - open;
    return free > kPlenty ? kPlenty : static_cast<int>(free);
}

ObjectFactory ReportCounterFactory(std::string databasePath, TdmReportCounter::Policy policy) {
    return [path = std::move(databasePath), policy](const std::string& progId) -> DispatchPtr {
        // The ProgID match ignores ASCII case. Any other class throws, and Handle turns that into
        // an Error reply.
        if (!EqualsIgnoringCase(progId, kReportCounterProgId))
            throw EOleError("the application server does not serve the class \"" + progId + "\"");
        return CreateReportCounter(path, policy);
    };
}

CredentialCheck StoredCredentials(std::string databasePath) {
    return [path = std::move(databasePath)](const std::string& user, const std::string& credential) {
        // A fresh store is opened for each check and closed when the check returns.
        TReportCounterStore store(path);
        return store.CheckCredential(user, credential);
    };
}

TAppServerSession::TAppServerSession(ObjectFactory factory, std::uint32_t maxFrameBytes, std::size_t maxObjects)
    : factory_(std::move(factory)), maxFrameBytes_(maxFrameBytes), maxObjects_(maxObjects) {}

DispatchPtr TAppServerSession::Object(std::uint32_t id) const {
    const auto it = objects_.find(id);
    if (it == objects_.end()) throw EOleError("no object " + std::to_string(id) + " in this session");
    return it->second;
}

std::optional<wire::Message> TAppServerSession::Handle(wire::Message request) {
    using wire::Op;
    try {
        switch (request.op) {
        case Op::Create: {
            // The Create checks run in order: the object limit, the user binding, whether sign-in
            // is required, the descriptor reserve, and only then the factory, so a refused request
            // opens no database.
            if (objects_.size() >= maxObjects_)
                return wire::ErrorMessage("too many objects in this session (at most " + std::to_string(maxObjects_) + ")");
            if (!request.user.empty()) {
                // Once the session is bound, a Create naming another user is refused. A Create
                // naming the same user is not checked against the credential again.
                if (!user_.empty() && request.user != user_)
                    return wire::ErrorMessage("this session is signed in as another user");
                // The credential is checked only while the session is still unbound. Without a
                // check, the named user is bound unchecked.
                if (user_.empty() && signIn_ && !signIn_(request.user, request.credential))
                    return wire::ErrorMessage("sign-in refused: unknown user or wrong credential");
                user_ = request.user;
            }
            if (signIn_ && user_.empty())
                return wire::ErrorMessage("this application server requires sign-in: no user was given");
            if (FreeDescriptors() < kObjectDescriptorReserve)
                return wire::ErrorMessage("the application server is short of file descriptors; try again later");
            DispatchPtr object = factory_(request.text);
            if (!object) throw EOleError("the class \"" + request.text + "\" made no object");
            while (nextId_ == 0 || objects_.count(nextId_)) ++nextId_;
            const std::uint32_t id = nextId_++;
            objects_.emplace(id, std::move(object));
            wire::Message created = wire::CreatedMessage(id);
            // Only a client that sent the long form can read the features.
            if (request.features != 0) created.features = wire::kFeatureKeys;
            return created;
        }
        case Op::Invoke: {
            DispatchPtr object = Object(request.objectId);
            auto* taker = dynamic_cast<ICallContextTaker*>(object.get());
            // The call context is cleared on both the normal and the throwing path, so a later
            // call never sees this user or key.
            if (taker) taker->SetCallContext(CallContext{user_, request.key});
            Variant result;
            try {
                result = object->Invoke(request.text, request.kind, request.args);
            } catch (...) {
                if (taker) taker->SetCallContext({});
                throw;
            }
            if (taker) taker->SetCallContext({});
            // The args are returned with the result, since Invoke may have written to them.
            return wire::ResultMessage(std::move(result), std::move(request.args));
        }
        case Op::FetchRows: {
            DispatchPtr object = Object(request.objectId);
            std::vector<Variant> args{Variant(request.text)};
            // Rows are fetched by calling the object's GetProviderRows method with the request
            // text as its only argument.
            return wire::RowsMessage(object->Invoke("GetProviderRows", InvokeKind::Method, args));
        }
        case Op::Release:
            // Releasing an unknown id does nothing, and a Release never gets a reply.
            objects_.erase(request.objectId);
            return std::nullopt;
        default:
            return wire::ErrorMessage("the server does not accept this kind of message");
        }
    } catch (const std::exception& e) {
        return wire::ErrorMessage(e.what());
    } catch (...) {
        return wire::ErrorMessage("unknown server error");
    }
}

std::optional<std::string> TAppServerSession::HandleBody(std::string_view body) {
    wire::Message request;
    try {
        request = wire::DecodeMessage(body);
    } catch (const std::exception& e) {
        // Malformed requests still get an encoded Error reply, so the client hears why it was
        // refused.
        return wire::EncodeMessage(wire::ErrorMessage(std::string("malformed request: ") + e.what()));
    }
    std::optional<wire::Message> reply = Handle(std::move(request));
    if (!reply) return std::nullopt;
    try {
        std::string encoded = wire::EncodeMessage(*reply);
        // An oversized reply is replaced by a short Error reply instead of a frame the client
        // would reject.
        if (encoded.size() > maxFrameBytes_) throw wire::EWireError("the reply exceeds the frame maximum");
        return encoded;
    } catch (const std::exception& e) {
        return wire::EncodeMessage(wire::ErrorMessage(std::string("the reply cannot be sent: ") + e.what()));
    }
}

}  // namespace kv::appserver
