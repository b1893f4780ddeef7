// How the host reaches the application server its plug-ins use, so that what it
// shows of the server (a user's notices) comes from the same place the plug-ins'
// jobs went. The address is the client profile's, as the plug-in reads it: the
// registry value ClientPath of HKLM\Software\KVN\Vornik, its VornikC.ini,
// [Server Information] ComputerName (the first of a ';' list) and ServerPort.
// "127.0.0.1" means the server runs inside this process: the object is made by
// ProgID through the registry file. Any other address is reached over TCP; the
// connection signs in with the host's sign-in (HostSignIn.h), so a server that
// binds sessions to users answers for the signed-in user only.
#pragma once

#include <QString>

#include <memory>
#include <optional>

#include "kv/Variant.h"

namespace kv {
class TSocketConnection;
}

namespace kv::host {

struct ServerAddress {
    QString Host;
    int Port = 0;
    bool InProcess() const { return Host == QLatin1String("127.0.0.1"); }
};

// The client profile's first server; nullopt with the reason when there is no
// installation key, no profile that can be read, no host or a port outside 1..65535.
// A profile without [Server Information] names 127.0.0.1:211, as the plug-in takes it.
std::optional<ServerAddress> ReadClientServerAddress(QString* error);

class AppServerLink {
public:
    AppServerLink();
    ~AppServerLink();
    AppServerLink(const AppServerLink&) = delete;
    AppServerLink& operator=(const AppServerLink&) = delete;

    // Makes or connects to the server object; false with the reason. A link that
    // was open is closed first, so each call sees the profile as it is now.
    bool Open(QString* error);
    // The server object ("ReportCounterS.dmReportCounter"); Empty until Open succeeded.
    const Variant& Server() const { return server_; }
    // Where Open went, for the window to say so.
    const std::optional<ServerAddress>& Address() const { return address_; }

private:
    std::unique_ptr<TSocketConnection> connection_;
    Variant server_;
    std::optional<ServerAddress> address_;
};

}  // namespace kv::host
