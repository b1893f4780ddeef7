// The payroll report's direct query over 10,000 employees: the server module
// HRWR07S.so, loaded by path as the option dialog loads it, reads a month's pay
// rows of a generated company database and writes the PDF, the workbook and the
// web page (everything but print), in the brief and the detailed layout.
//
//   kv_servermodule_bench [--employees N] [benchmark flags]
//
// The database is made once in a temporary folder: the sample company's tables
// and N generated employees spread over its departments, each with the pay rows
// of three months (two half-months a month in the half-monthly company).
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "SampleCompany.h"
#include "SampleDatabase.h"
#include "kv/Library.h"
#include "kv/ReportFiles.h"
#include "kv/ServerModule.h"

namespace kv {
namespace {

int g_employees = 10000;
QTemporaryDir* g_dir = nullptr;
GetSvrControllerFn g_module = nullptr;

void MakeDatabase(const QString& path, int employees) {
    workcenter::EnsureSampleDatabase(path);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-writer"));
        db.setDatabaseName(path);
        if (!db.open()) throw std::runtime_error("cannot open the bench database");
        QSqlQuery(db).exec(QStringLiteral("BEGIN"));
        struct Department {
            const char* company;
            const char* id;
            bool halfMonthly;
            int scale;
        };
        const Department departments[] = {{"C01", "D01", true, 1}, {"C01", "D02", true, 1}, {"C01", "D03", true, 1},
                                          {"C01", "D04", true, 1}, {"C01", "D05", true, 1}, {"C02", "T01", false, 4},
                                          {"C02", "T02", false, 4}, {"C03", "S01", false, 1}, {"C03", "S02", false, 1}};
        QSqlQuery employee(db);
        employee.prepare(QStringLiteral("INSERT INTO CMSMV (MV001, MV002, MV003, MV004) VALUES (?, ?, ?, ?)"));
        for (int i = 0; i < employees; ++i) {
            const Department& d = departments[i % 9];
            const QString id = QStringLiteral("B%1").arg(i, 5, 10, QLatin1Char('0'));
            employee.addBindValue(id);
            employee.addBindValue(QStringLiteral("员工%1").arg(i));
            employee.addBindValue(QLatin1String(d.company));
            employee.addBindValue(QLatin1String(d.id));
            if (!employee.exec()) throw std::runtime_error("cannot add an employee");
            workcenter::InsertPayRows(db, QLatin1String(d.company), id, QLatin1String(d.id), i, d.halfMonthly,
                                      workcenter::SamplePayMonths(), d.scale);
        }
        QSqlQuery(db).exec(QStringLiteral("COMMIT"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-writer"));
}

Variant Job(int layout) {
    Variant c = Variant::Array(1, 10);
    c[4] = Variant::ArrayOf({layout, layout == 1 ? "简要" : "明细"});
    c[5] = "202610";
    c[6] = Variant::ArrayOf({3, "全月"});
    c[7] = Variant::ArrayOf({"每页打印签核", false, "S01", "制表:", "审核:", "核准:"});
    c[8] = Variant::ArrayOf({"每页打印页脚", true, "F01", "本报表仅供公司内部使用", "", ""});
    c[9] = Variant::ArrayOf({1, "公历 YYYYMMDD"});
    c[10] = "20261213";
    // File and web page; print is left out (it would need a printer).
    return Variant::ArrayOf({"B0000001", layout == 1 ? "A" : "B", "C01", "DS", "Bench", c, 3, "R",
                             ReportKeyOf("B0000001"), 9, true, "936"});
}

void BM_DirectQuery(benchmark::State& state) {
    const int layout = static_cast<int>(state.range(0));
    const Variant job = Job(layout);
    const std::string pdf = ReportFilePath(ReportFolder(), ReportMainTable("HRWR07", "B0000001", ReportKeyOf("B0000001"),
                                                                           layout == 1 ? "A" : "B"),
                                           ReportFileKind::Pdf);
    for (auto _ : state) {
        TSvrController* controller = g_module();
        try {
            controller->RunJob(job);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
        controller->Finish();
        controller->Release();
    }
    state.counters["employees"] = g_employees;
    state.counters["pdf_kib"] = static_cast<double>(QFileInfo(QString::fromStdString(pdf)).size()) / 1024.0;
    state.SetLabel(layout == 1 ? "brief" : "detailed");
}
BENCHMARK(BM_DirectQuery)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kv

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--employees") == 0) {
            kv::g_employees = std::atoi(argv[i + 1]);
            for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
            argc -= 2;
            break;
        }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    kv::g_dir = &dir;
    const QString database = dir.filePath(QStringLiteral("Bench.sqlite"));
    qputenv("KVN_SAMPLE_DB", database.toUtf8());
    qputenv("KVN_REPORT_DIR", dir.filePath(QStringLiteral("Report")).toUtf8());
    kv::MakeDatabase(database, kv::g_employees);

    std::string error;
    void* lib = kv::LoadLibraryByName((QCoreApplication::applicationDirPath() + QStringLiteral("/HRWR07S.so")).toStdString(), &error);
    if (!lib) {
        std::fprintf(stderr, "cannot load HRWR07S.so: %s\n", error.c_str());
        return 1;
    }
    kv::g_module = reinterpret_cast<kv::GetSvrControllerFn>(kv::GetProcAddress(lib, kv::kGetSvrControllerExport));
    if (!kv::g_module) return 1;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
