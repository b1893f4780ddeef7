// The report layer's fixture: the payroll form in a module named HRWR07C.so against
// the reference work-center object and application server in process, the real
// payroll server module in a module folder of the server profile, the queue
// manager by ProgID (headless: it logs the report it would show), and a server
// stand-in for the registration calls.
#pragma once

#include "BaseOptFixture.h"

#include "report/Hrwr07CF.h"

#include "components/SelectPnl.h"
#include "kv/ReportFiles.h"
#include "platform/Buttons.h"
#include "platform/Mask.h"
#include "platform/StdCtrls.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace kv {

// The payroll form as the tests drive it: the server and the server kind can be
// replaced.
class TfrmHRWR07T : public TfrmHrwr07 {
public:
    explicit TfrmHRWR07T(const QString& = {}) : TfrmHrwr07(nullptr) {}
    void UseServer(const Variant& server) { FAppServer = server; }
    void SetInProcess(bool on) { FInProcessServer = on; }
};

namespace reporttest {

using namespace jobtest;

// A registration stand-in: "Request1" answers as told (or raises), the status
// updates are counted, "ErrorDescript" gives its text.
class TFakeReportServer : public IDispatchObject {
public:
    std::string Answer = "00000077";
    bool RequestRaises = false;
    std::string Description = "disk full";
    int Requests = 0;
    int StatusUpdates = 0;
    std::string LastStatus;
    Variant Invoke(const std::string& member, InvokeKind, std::vector<Variant>& args) override {
        if (member == "Request1") {
            ++Requests;
            if (RequestRaises) throw EOleError("connection reset by the server");
            return Variant(Answer);
        }
        if (member == "UpdateStatus1") {
            ++StatusUpdates;
            LastStatus = args.size() > 1 ? args[1].ToString() : std::string();
            return Variant();
        }
        if (member == "ErrorDescript") return Variant(Description);
        throw EOleError("no member " + member);
    }
};

class ReportFixture : public BaseOptFixture {
protected:
    void SetUp() override {
        BaseOptFixture::SetUp();
        env_.Set("KVN_REPORT_DIR", Root() + "/reports");
        env_.Set("KVN_QUEUEMANAGER_HEADLESS", "1");
        WriteFile(Root() + "/registry.reg", ReadFile(Root() + "/registry.reg") +
                                                "\r\n[HKEY_CLASSES_ROOT\\QueueManagerC.Class1]\r\n\"Library\"=\"" +
                                                test::QueueManagerModule() + "\"\r\n");
        InstallServerModule(true);
    }

    // The server profile's module folder, with the payroll module in it or not.
    void InstallServerModule(bool present) {
        const std::string folder = Root() + "/srv/";
        QDir().mkpath(Q(folder));
        QFile::remove(Q(folder) + u"HRWR07S.so"_s);
        if (present) {
            ASSERT_TRUE(QFile::copy(QString::fromStdString(test::PayrollServerModule()), Q(folder) + u"HRWR07S.so"_s));
        }
        WriteFile(Root() + "/app/VornikS.ini", "[WorkDLLPath]\na=" + folder + "\n");
    }

    // Runs SQL on the sample company database the host serves.
    void SampleSql(const QString& sql) {
        Host();
        const QString name = u"report-fixture"_s;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
            db.setDatabaseName(Q(Root() + "/FenmorSample.sqlite"));
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            ASSERT_TRUE(query.exec(sql)) << S(query.lastError().text());
        }
        QSqlDatabase::removeDatabase(name);
    }

    // An initialised payroll form for company, its pay month filled.
    TfrmHRWR07T* Payroll(const char* company = "C01", const QString& yearMonth = u"202403"_s) {
        TfrmHRWR07T* form = InitializedOf<TfrmHRWR07T>(HostParams(company), u"HRWR07"_s, {});
        form->me05->SetTextValue(StoredYearMonthText(yearMonth, form->DateStyle()));
        return form;
    }

    // The latest pay month of the sample (its months follow the calendar); the
    // database exists once a form has opened it.
    QString LatestPayMonth() {
        QString month;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"months"_s);
            db.setDatabaseName(Q(Root() + "/FenmorSample.sqlite"));
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(u"SELECT MAX(TB003) FROM PALTB"_s) && q.next()) month = q.value(0).toString();
            }
        }
        QSqlDatabase::removeDatabase(u"months"_s);
        return month;
    }

    std::string ReportPath(const std::string& mainTable, ReportFileKind kind) {
        return ReportFilePath(Root() + "/reports", mainTable, kind);
    }
    // What the queue manager said it showed.
    std::string ViewerLog() { return ReadFile(Root() + "/reports/QueueManagerC.log"); }
};

}  // namespace reporttest
}  // namespace kv
