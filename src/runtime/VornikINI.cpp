/*
 * Builds the installation settings from the machine registry key and an INI profile, for the
 * client (TVornikIniC) and the server (TVornikIniS). Each LoadSettings runs the same chain: reset
 * every field, read the installation path and ProfileType from the registry, give the path a
 * trailing separator, pick the per-user or shared profile, refuse an unreadable profile, read the
 * profile into the fields, derive the conversion codes, then finish with the class's own steps.
 * The base class's helpers share state only through its F fields, so their order matters:
 * conversion codes and module directories depend on values read from the profile first. A failing
 * step returns false at once, keeping the fields set so far.
 */
#include "runtime/VornikINI.h"

#include "platform/CodePage.h"
#include "platform/IniFile.h"
#include "platform/PlatformRegistry.h"
#include "platform/SysUtils.h"
#include "runtime/MirrexGeneratorU.h"

#include <algorithm>
#include <vector>

namespace kv {

namespace {

// The classic user-name buffer holds 32 characters including the terminator.
constexpr int kMaxUserNameLength = 31;

// fromStdString reads the bytes as UTF-8, so every registry and profile text passes through here
// in that encoding.
QString FromUtf8(const std::string& s) { return QString::fromStdString(s); }

bool IsSeparator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

// The default goes out as UTF-8 and comes back through FromUtf8, so a missing key yields def.
QString ReadText(const TIniFile& ini, const char* section, const char* key, const QString& def) {
    return FromUtf8(ini.ReadString(section, key, def.toStdString()));
}

// The text after the first '=' of a "name=value" line; a line without one has no value.
QString ValueOfLine(const QString& line) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : line.mid(eq + 1);
}

// Only an ASCII letter followed by ':' counts: "C:\x" and "d:pkg" qualify, while "1:" or a
// non-ASCII letter before ':' does not.
bool HasDrive(const QString& value) {
    return value.size() >= 2 && value[0].isLetter() && value[0].unicode() < 0x80 && value[1] == QLatin1Char(':');
}

}  // namespace

// Example: "C:\app" finds '\' on the backward scan and becomes "C:\app\"; "opt" has no separator
// and becomes "opt/" with the default fallback; an empty path becomes just the fallback.
QString IncludeTrailingSeparator(const QString& path, QChar fallback) {
    if (!path.isEmpty() && IsSeparator(path.back()))
        return path;
    // The separator the path itself uses, so "C:\app" and "/opt/kvn" both stay in their form.
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (IsSeparator(path[i]))
            return path + path[i];
    return path + fallback;
}

// Example with base "/opt/kvn/": "C:\m" and "/m" stay as they are, "\m\" becomes "/opt/kvn/m\",
// and "m/" becomes "/opt/kvn/m/". Nothing is inserted between base and value, so base is expected
// to end in its separator.
QString MakeAbsolutePath(const QString& value, const QString& base) {
    if (HasDrive(value) || value.startsWith(QLatin1String("\\\\")) || value.startsWith(QLatin1Char('/')))
        return value;
    if (value.startsWith(QLatin1Char('\\')))
        return base + value.mid(1);
    return base + value;
}

// ---- TVornikIni ---------------------------------------------------------------------

void TVornikIni::ResetCommonValues() {
    FErrorCode.clear();
    FProfileDir.clear();
    FProfileType = QStringLiteral("0");
    FUserName = QStringLiteral("Default");
    FUICodePage = QStringLiteral("936");
    FDBCodePage = QStringLiteral("936");

    // The system code page is kept only when it is 936 or 950; any other becomes 437, and the
    // interface code page starts out equal to it.
    FSystemCodePage = QString::number(::kv::SystemCodePage());
    if (FSystemCodePage != QLatin1String("936") && FSystemCodePage != QLatin1String("950"))
        FSystemCodePage = QStringLiteral("437");
    FUICodePage = FSystemCodePage;

    FSupportCallBack = false;
    FIniFileName.clear();
    FVersion.clear();
    FWorkDLLPaths.clear();
    // Recomputed here so the conversion codes match the reset code pages even when a later step
    // fails; a system page of 950, for instance, gives UIConvertKind 2 and, with DBCodePage 936,
    // DBConvertKind 2.
    ComputeConvertKinds();
}

bool TVornikIni::ReadRegistry(const char* pathValueName, QString& path) {
    const std::optional<TRegKey> key = OpenLocalMachineKey(kVornikRegistryKey);
    if (!key) {
        FErrorCode = QString::fromLatin1(kErrNoRegistryKey);
        return false;
    }
    path = FromUtf8(key->ReadString(pathValueName));
    // Replaces the "0" set by the reset; an empty value read here also leads SelectProfile to the
    // shared profile.
    FProfileType = FromUtf8(key->ReadString("ProfileType"));
    return true;
}

void TVornikIni::SelectProfile(const QString& path, const char* iniName) {
    // path already ends with its separator, so the per-user directory is built with that same
    // character.
    const QChar sep = path.back();
    if (!FProfileType.isEmpty() && FProfileType != QLatin1String("0")) {
        FUserName = FromUtf8(GetUserName()).left(kMaxUserNameLength);
        // Example: path "/opt/kvn/" and login "ann" give "/opt/kvn/Profile/ann/", with the profile
        // file inside it.
        FProfileDir = path + QStringLiteral("Profile") + sep + FUserName + sep;
    } else {
        FProfileDir = path;
    }
    FIniFileName = FProfileDir + QLatin1String(iniName);
    if (!FileExists(IniFileSystemName())) {
        // No per-user profile: the shared one; UserName keeps the login name.
        FProfileDir = path;
        FIniFileName = path + QLatin1String(iniName);
    }
}

std::string TVornikIni::IniFileSystemName() const {
    // The profile reader matches the name without regard to case; the existence
    // check must agree with it.
    return FindFileCaseInsensitive(NormalizePath(FIniFileName.toStdString()));
}

bool TVornikIni::CheckProfileRead(const TIniFile& ini) {
    // An empty LoadError means the profile was read; otherwise its text follows the message code,
    // so the caller sees the reason.
    if (ini.LoadError().empty())
        return true;
    FErrorCode = QString::fromLatin1(kErrUnusableProfile) + FromUtf8(ini.LoadError());
    return false;
}

// Worked values: UI 936 with system 950 gives UIConvertKind 4; UI 936 with DB 950 gives
// DBConvertKind 1; equal UI and DB pages give DBConvertKind 0.
void TVornikIni::ComputeConvertKinds() {
    const QLatin1String cp936("936"), cp950("950");
    if (FUICodePage == cp950)
        FUIConvertKind = 2;
    else if (FUICodePage == cp936 && FSystemCodePage == cp950)
        FUIConvertKind = 4;
    else
        FUIConvertKind = 0;

    if (FUICodePage == cp950 && FDBCodePage == cp936)
        FDBConvertKind = 2;
    else if (FUICodePage == cp936 && FDBCodePage == cp950)
        FDBConvertKind = 1;
    else
        FDBConvertKind = 0;
}

void TVornikIni::SetSupportCallBack(const std::string& value) {
    // Compared after UpperCase, so "yes", "y" and "true" all enable callbacks, while "on", "2" or
    // an empty value leave them off.
    const std::string upper = UpperCase(value);
    FSupportCallBack = upper == "1" || upper == "Y" || upper == "YES" || upper == "TRUE";
}

void TVornikIni::ReadWorkDLLSection(const TIniFile& ini) {
    std::vector<std::string> lines;
    // Each entry keeps its whole "name=value" text; ResolveWorkDLLPaths later cuts it down to the
    // value. Clearing the list first makes a second call replace it rather than grow it.
    ini.ReadSectionValues("WorkDLLPath", lines);
    FWorkDLLPaths.clear();
    for (const std::string& line : lines)
        FWorkDLLPaths << FromUtf8(line);
}

void TVornikIni::ResolveWorkDLLPaths(const QString& path, const char* defaultFolder) {
    const QChar sep = path.back();
    // An empty section yields one directory, for the client with path "/opt/kvn/" that is
    // "/opt/kvn/C_PKG/".
    if (FWorkDLLPaths.isEmpty()) {
        FWorkDLLPaths << path + QLatin1String(defaultFolder) + sep;
        return;
    }
    // Example with path "/opt/kvn/": "A=pkg" becomes "/opt/kvn/pkg/", while "B=C:\mods" keeps its
    // own '\' and drive, giving "C:\mods\". The raw lines are rewritten in place, so
    // ReadWorkDLLSection must have run first.
    for (QString& line : FWorkDLLPaths)
        line = MakeAbsolutePath(IncludeTrailingSeparator(ValueOfLine(line), sep), path);
}

// ---- TVornikIniC --------------------------------------------------------------------

TVornikIniC::TVornikIniC() { TVornikIniC::LoadSettings(); }

void TVornikIniC::ResetValues() {
    ResetCommonValues();
    FClientPath.clear();
    FLangType = QStringLiteral("ENG");
    FServerList = Variant();
#if KV_EDITION != 7
    FCreateGifBeforeSendEF = QStringLiteral("Y");
    FAutoCheckNewMsg = QStringLiteral("1");
    FCheckInterval = QStringLiteral("1");
    FPopupMsg = QStringLiteral("1");
    FLoginCheck = QStringLiteral("0");
#endif
}

bool TVornikIniC::LoadSettings() {
    // Every load starts from the initial values, so a failed reload leaves no stale ones.
    ResetValues();
    QString path;
    if (!ReadRegistry("ClientPath", path))
        return false;
    if (path.isEmpty())
        return false;
    // The separator must be in place before SelectProfile and ResolveWorkDLLPaths, which both take
    // it from the path's last character.
    path = IncludeTrailingSeparator(path);
    FClientPath = path;
    SelectProfile(path, "VornikC.ini");

    const TIniFile ini(IniFileSystemName());
    // A profile that is there but unreadable must not pass for an empty one: its
    // server would silently become the default 127.0.0.1.
    if (!CheckProfileRead(ini))
        return false;
    std::string computerName;
    int port = 0;
    // computerName and port are handed back rather than stored, since only BuildServerList uses
    // them.
    ReadProfile(ini, computerName, port);
    // Runs after ReadProfile because the code pages it compares come from the profile.
    ComputeConvertKinds();

    if (!BuildServerList(computerName, port))
        return false;
    ResolveWorkDLLPaths(path, "C_PKG");
    return true;
}

void TVornikIniC::ReadProfile(const TIniFile& ini, std::string& computerName, int& port) {
    FLangType = ReadText(ini, "Client Components", "LangType", QStringLiteral("ENG"));
    FVersion = ReadText(ini, "ProductVersion", "Version", QString());
#if KV_EDITION != 7
    FCreateGifBeforeSendEF = ReadText(ini, "UserDefine", "CreateGifBeforeSendEF", QStringLiteral("Y"));
#endif
    // The interface code page falls back to the system page chosen in ResetCommonValues, the
    // database page to 936.
    FUICodePage = ReadText(ini, "CodePage", "UICodePage", FSystemCodePage);
    FDBCodePage = ReadText(ini, "CodePage", "DBCodePage", QStringLiteral("936"));
    SetSupportCallBack(ini.ReadString("Server Information", "SupportCallBack", "0"));
    computerName = ini.ReadString("Server Information", "ComputerName", "127.0.0.1");
    // A missing ServerPort gives 211; BuildServerList then checks the value against 1..65535.
    port = ini.ReadInteger("Server Information", "ServerPort", 211);
    ReadWorkDLLSection(ini);
#if KV_EDITION != 7
    FAutoCheckNewMsg = ReadText(ini, "TaskMessageCenter Setting", "AutoCheckNewMsg", QStringLiteral("1"));
    FCheckInterval = ReadText(ini, "TaskMessageCenter Setting", "CheckInterval", QStringLiteral("1"));
    FPopupMsg = ReadText(ini, "TaskMessageCenter Setting", "PopupMsg", QStringLiteral("1"));
    FLoginCheck = ReadText(ini, "TaskMessageCenter Setting", "LoginCheck", QStringLiteral("0"));
#endif
}

// Example: " h1;h2; " trims to "h1;h2;", loses its last ';', counts one ';' and so two hosts,
// giving a table with "h1" and "h2" in row 0 and the port twice in row 1. A ComputerName of ";"
// alone becomes empty and fails with the no-computer-name code.
bool TVornikIniC::BuildServerList(const std::string& computerName, int port) {
    std::string hosts = Trim(computerName);
    if (!hosts.empty() && hosts.back() == ';')
        hosts.pop_back();
    if (hosts.empty()) {
        FErrorCode = QString::fromLatin1(kErrNoComputerName);
        return false;
    }
    if (port < 1 || port > 65535) {
        FErrorCode = QString::fromLatin1(kErrUnusableProfile) +
                     QStringLiteral("ServerPort %1 is outside 1..65535 in %2").arg(port).arg(FIniFileName);
        return false;
    }
    const auto count = std::count(hosts.begin(), hosts.end(), ';') + 1;
    if (count > kMaxServers) {
        FErrorCode = QString::fromLatin1(kErrUnusableProfile) +
                     QStringLiteral("ComputerName names %1 servers, more than %2, in %3")
                         .arg(count)
                         .arg(kMaxServers)
                         .arg(FIniFileName);
        return false;
    }

    // Bounds are inclusive: rows 0..1 and columns 0..count-1, one column per host.
    FServerList = Variant::Array2(0, 1, 0, static_cast<int>(count) - 1);
    std::size_t start = 0;
    for (int i = 0;; ++i) {
        // For the last piece find returns npos, and substr with npos - start as its length takes
        // the rest of the string, so the final host needs no special case.
        const std::size_t semicolon = hosts.find(';', start);
        // Pieces are kept as written: a blank after a separator stays part of the host.
        FServerList.At(0, i) = Variant(hosts.substr(start, semicolon - start));
        FServerList.At(1, i) = Variant(static_cast<std::int32_t>(port));
        if (semicolon == std::string::npos)
            break;
        start = semicolon + 1;
    }
    return true;
}

// ---- TVornikIniS --------------------------------------------------------------------

namespace {

// The rows of DBSettings.
enum : int { kMainRow = 0, kTempRow = 1, kConnectionRow = 2, kEctRow = 3 };
// Shared by ReadProfile and ApplyDerivedValues so both use the same cell for the main server name.
constexpr int kServerNameColumn = 5;

// The main database password's key name.
constexpr const char* kMainPasswordKey = "MainPassword";

// The table must already be sized by LoadSettings; these write one cell, text as a string Variant
// and integers as 32-bit ones.
void PutText(Variant& table, int row, int column, const std::string& value) {
    table.At(row, column) = Variant(value);
}

void PutInt(Variant& table, int row, int column, int value) {
    table.At(row, column) = Variant(static_cast<std::int32_t>(value));
}

}  // namespace

// Qualified call, so this class's LoadSettings runs directly; its bool result is dropped, and the
// outcome shows only in the getters.
TVornikIniS::TVornikIniS() { TVornikIniS::LoadSettings(); }

void TVornikIniS::ResetValues() {
    ResetCommonValues();
    FServerPath.clear();
    FDBSettings = Variant();
    FDBKind = 0;
#if KV_EDITION != 7
    FSystemControlAddress.clear();
    FOtherSystemControlAddress.clear();
#endif
}

bool TVornikIniS::LoadSettings() {
    // Every load starts from the initial values, so a failed reload leaves no stale ones.
    ResetValues();
    QString path;
    if (!ReadRegistry("ServerPath", path))
        return false;
    // Sized to four rows of eight cells before the empty-path check, so once the registry key was
    // found the table exists even when the load stops here.
    FDBSettings = Variant::Array2(0, 3, 0, 7);
    if (path.isEmpty())
        return false;
    path = IncludeTrailingSeparator(path);
    FServerPath = path;
    SelectProfile(path, "VornikS.ini");

    const TIniFile ini(IniFileSystemName());
    if (!CheckProfileRead(ini))
        return false;
    ReadProfile(ini);
    ComputeConvertKinds();
    ResolveWorkDLLPaths(path, "S_PKG");
    // Last because it reads the main database type and server name that ReadProfile stored.
    ApplyDerivedValues();
    return true;
}

// Row 0 holds the main database (alias, user, password, type, name, server, connection and command
// timeouts), row 1 the same for the temporary one with the driver name in column 5, row 2 host,
// server port, client port and code order, row 3 the EDI alias, user and password.
void TVornikIniS::ReadProfile(const TIniFile& ini) {
    const char* dbe = "DBE Setting";
    const char* ctrl = "DBPasswordCtrl";
    Variant& t = FDBSettings;

    FVersion = ReadText(ini, "ProductVersion", "Version", QString());
    FUICodePage = ReadText(ini, "CodePage", "UICodePage", FSystemCodePage);
    FDBCodePage = ReadText(ini, "CodePage", "DBCodePage", QStringLiteral("936"));

    PutText(t, kMainRow, 0, ini.ReadString(dbe, "MainAlias", "Fenmor"));
    PutText(t, kMainRow, 1, ini.ReadString(dbe, "MainUserName", "sa"));
    // The stored password goes through DecodeSQLSa before it is kept; an absent one goes in as
    // empty text.
    PutText(t, kMainRow, 2, DecodeSQLSa(ini.ReadString(dbe, kMainPasswordKey, "")));
    PutText(t, kMainRow, 3, ini.ReadString(dbe, "MainDBType", "MSSQL"));
    PutText(t, kMainRow, 4, ini.ReadString(dbe, "MainDBName", ""));
    PutText(t, kMainRow, kServerNameColumn, ini.ReadString(dbe, "MainServerName", ""));
#if KV_EDITION != 7
    FSystemControlAddress = ReadText(ini, dbe, "SystemControlAddress", QString());
    FOtherSystemControlAddress = ReadText(ini, dbe, "OtherSystemControlAddress", QString());
#endif
    PutInt(t, kMainRow, 6, ini.ReadInteger(dbe, "MainConnectionTimeOut", 300));
    PutInt(t, kMainRow, 7, ini.ReadInteger(dbe, "MainCommandTimeOut", 3000));

    PutText(t, kTempRow, 0, ini.ReadString(dbe, "TempAlias", "FenmorTemp"));
    PutText(t, kTempRow, 1, ini.ReadString(dbe, "TempUserName", "sa"));
    PutText(t, kTempRow, 2, DecodeSQLSa(ini.ReadString(dbe, "TempPassword", "")));
    PutText(t, kTempRow, 3, ini.ReadString(dbe, "TempDBType", "PARADOX"));
    PutText(t, kTempRow, 4, ini.ReadString(dbe, "TempDBName", ""));
    PutText(t, kTempRow, 5, ini.ReadString(dbe, "TempDriverName", "PostgreSQL"));
    PutInt(t, kTempRow, 6, ini.ReadInteger(dbe, "TempConnectionTimeOut", 300));
    PutInt(t, kTempRow, 7, ini.ReadInteger(dbe, "TempCommandTimeOut", 3000));

    // Of all the texts read here, only this one is trimmed on the way in.
    PutText(t, kConnectionRow, 0, Trim(ini.ReadString(ctrl, "ComputerName", "")));
    PutInt(t, kConnectionRow, 1, ini.ReadInteger(ctrl, "ServerPort", 211));
    PutInt(t, kConnectionRow, 2, ini.ReadInteger(ctrl, "ClientSocketPort", 1024));
    SetSupportCallBack(ini.ReadString(ctrl, "SupportCallBack", "0"));

    // Read from the DBE section but stored in the connection row's fourth column.
    PutText(t, kConnectionRow, 3, ini.ReadString(dbe, "DataBaseCodeOrder", "Chinese_Taiwan_Stroke_BIN"));
    PutText(t, kEctRow, 0, ini.ReadString(dbe, "EctAlias", "EDIDATA"));
    PutText(t, kEctRow, 1, ini.ReadString(dbe, "EctUserName", "sa"));
    // Kept as stored: the EDI password is not scrambled.
    PutText(t, kEctRow, 2, ini.ReadString(dbe, "EctPassword", ""));

    ReadWorkDLLSection(ini);
}

void TVornikIniS::ApplyDerivedValues() {
    const std::string dbType = FDBSettings.At(kMainRow, 3).ToString();
    // Example: a main type of "ORACLE" gives DBKind 1, "DB2" gives 2, and the default "MSSQL"
    // gives 0.
    if (SameText(dbType, "ORACLE"))
        FDBKind = 1;
    else if (SameText(dbType, "DB2"))
        FDBKind = 2;
    else
        FDBKind = 0;
#if KV_EDITION != 7
    const QString serverName = FromUtf8(FDBSettings.At(kMainRow, kServerNameColumn).ToString());
    // A blank or whitespace-only address falls back to the main server name, which may itself be
    // empty.
    if (FSystemControlAddress.trimmed().isEmpty())
        FSystemControlAddress = serverName;
    if (FOtherSystemControlAddress.trimmed().isEmpty())
        FOtherSystemControlAddress = serverName;
#endif
}

}  // namespace kv
