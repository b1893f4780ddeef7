/*
 * Finds the server named by the client installation and opens a link to its report counter object.
 * ReadClientServerAddress follows a registry entry to the client folder, reads VornikC.ini there
 * and checks the host and port it names. AppServerLink::Open drops any earlier link, reads that
 * address, and either creates the object in this process or connects a TSocketConnection and takes
 * its application server. The remote object depends on the connection, so the two are always
 * cleared together, object first.
 */
#include "AppServerLink.h"

#include "dmReportCounter.h"
#include "kv/Automation.h"
#include "kv/Registry.h"
#include "platform/IniFile.h"
#include "platform/SocketConnection.h"

namespace kv::host {

namespace {

// Its ClientPath value names the folder that holds VornikC.ini.
constexpr const char* kInstallationKey = "HKEY_LOCAL_MACHINE\\Software\\KVN\\Vornik";
constexpr const char* kServerSection = "Server Information";

}  // namespace

std::optional<ServerAddress> ReadClientServerAddress(QString* error) {
    const auto fail = [error](const QString& why) -> std::optional<ServerAddress> {
        if (error) *error = why;
        return std::nullopt;
    };
    const std::optional<std::string> clientPath = ReadRegistryString(kInstallationKey, "ClientPath");
    if (!clientPath || QString::fromStdString(*clientPath).trimmed().isEmpty())
        return fail(QStringLiteral("the registry names no client installation (ClientPath of %1)")
                        .arg(QString::fromLatin1(kInstallationKey)));
    // E.g. " C:\Vornik " becomes "C:/Vornik/", so that the profile name can be appended directly.
    QString folder = QString::fromStdString(*clientPath).trimmed().replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    const TIniFile profile((folder + QStringLiteral("VornikC.ini")).toStdString());
    // An unreadable profile must not pass for a missing one: its server would
    // silently become this process.
    if (!profile.LoadError().empty()) return fail(QString::fromStdString(profile.LoadError()));
    // ComputerName may list several hosts separated by ';' and only the first is used: "srv1;srv2"
    // gives "srv1", while ";srv2" fails below. A missing key gives 127.0.0.1.
    QString hosts = QString::fromStdString(profile.ReadString(kServerSection, "ComputerName", "127.0.0.1")).trimmed();
    const QString host = hosts.section(QLatin1Char(';'), 0, 0);
    if (host.isEmpty())
        return fail(QStringLiteral("%1 names no server (ComputerName)").arg(QString::fromStdString(profile.FileName())));
    // A missing key falls back to the socket connection's default port; an out-of-range value is
    // an error rather than a fallback.
    const int port = profile.ReadInteger(kServerSection, "ServerPort", TSocketConnection::kDefaultPort);
    if (port < 1 || port > 65535)
        return fail(QStringLiteral("ServerPort %1 is outside 1..65535 in %2")
                        .arg(port)
                        .arg(QString::fromStdString(profile.FileName())));
    return ServerAddress{host, port};
}

AppServerLink::AppServerLink() = default;

AppServerLink::~AppServerLink() {
    // The remote object dies with its connection; drop it first.
    server_ = Variant();
    connection_.reset();
}

// Earlier state is cleared first, so a failed Open leaves no server and no connection behind.
bool AppServerLink::Open(QString* error) {
    server_ = Variant();
    connection_.reset();
    address_ = ReadClientServerAddress(error);
    if (!address_) return false;
    try {
        if (address_->InProcess()) {
            server_ = CreateOleObject(appserver::kReportCounterProgId);
        } else {
            auto connection = std::make_unique<TSocketConnection>();
            connection->SetAddress(address_->Host);
            connection->SetPort(address_->Port);
            connection->SetServerName(QString::fromLatin1(appserver::kReportCounterProgId));
            connection->Open();
            server_ = connection->AppServer();
            // The connection is kept only after Open and AppServer have succeeded; if either
            // throws, the local unique_ptr closes it.
            connection_ = std::move(connection);
        }
    } catch (const std::exception& e) {
        server_ = Variant();
        if (error) *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

}  // namespace kv::host
