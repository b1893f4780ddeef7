// One client's session with the application server, apart from any socket: it
// takes request frame bodies and gives reply frame bodies. The session owns the
// objects the client created; they go when the session goes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "kv/Automation.h"
#include "kv/Variant.h"
#include "dmReportCounter.h"
#include "kv/Wire.h"

namespace kv::appserver {

// Descriptors the process may still open (RLIMIT_NOFILE less those open now).
int FreeDescriptors();
// Below this many free descriptors a session makes no more objects (each opens its
// database: several descriptors).
inline constexpr int kObjectDescriptorReserve = 12;

// Makes a server object by ProgID; raises EOleError for a class it does not serve.
using ObjectFactory = std::function<DispatchPtr(const std::string& progId)>;

// The daemon's factory: "ReportCounterS.dmReportCounter" on the given database.
ObjectFactory ReportCounterFactory(std::string databasePath, TdmReportCounter::Policy policy = {});

// Checks a user's credential; called on the session's thread.
using CredentialCheck = std::function<bool(const std::string& user, const std::string& credential)>;
// The credentials stored in the given database (TReportCounterStore::CheckCredential).
CredentialCheck StoredCredentials(std::string databasePath);

class TAppServerSession {
public:
    static constexpr std::size_t kDefaultMaxObjects = 64;

    explicit TAppServerSession(ObjectFactory factory, std::uint32_t maxFrameBytes = wire::kDefaultMaxFrameBytes,
                               std::size_t maxObjects = kDefaultMaxObjects);

    // With a check, a session must be bound before it makes objects: its first
    // Create carries a user and a credential the check accepts, and the session
    // then acts for that user alone. Without one (the default), a Create may
    // still name a user, who is then taken at their word (a host's own server).
    void RequireSignIn(CredentialCheck check) { signIn_ = std::move(check); }
    const std::string& User() const noexcept { return user_; }

    // The encoded reply to one request body; nothing for a Release. Never raises:
    // every failure becomes an Error reply.
    std::optional<std::string> HandleBody(std::string_view body);
    std::optional<wire::Message> Handle(wire::Message request);

    std::size_t ObjectCount() const noexcept { return objects_.size(); }

private:
    DispatchPtr Object(std::uint32_t id) const;

    ObjectFactory factory_;
    std::uint32_t maxFrameBytes_;
    std::size_t maxObjects_;
    std::map<std::uint32_t, DispatchPtr> objects_;
    CredentialCheck signIn_;
    std::string user_;
    std::uint32_t nextId_ = 1;
};

}  // namespace kv::appserver
