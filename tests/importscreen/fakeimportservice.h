#pragma once
#include "importscreen/importservice.h"
#include <condition_variable>
#include <mutex>

// The import screen's service, scripted: companies, cadastro and imports
// answer what the test set, and every call is recorded. An import can be
// held after telling its progress and findings, until the test lets it go
// or the screen cancels it.
class FakeImportService final : public importscreen::ImportService {
public:
    importscreen::CompanyList companyList;
    importclient::RemoteCadastro loaded;
    importclient::RemoteCadastro saveAnswer;
    struct Script {
        QList<importclient::RemoteProgress> progress;
        QList<importer::Finding> findings;
        bool hold = false;
        importclient::RemoteImportResult result;
    } script;

    // Recorded.
    int companyCalls = 0, loads = 0;
    QList<cadastro::Values> saved;
    int imports() const;
    QStringList importedFiles() const;
    importclient::RemoteImportOptions importedOptions() const;

    // The test's side of a held import: waits until it holds (false after
    // a few seconds without), and lets it look again at the screen's flag or
    // go on.
    bool waitUntilHeld();
    void release();
    void poke();

    importscreen::CompanyList companies() override;
    importclient::RemoteCadastro loadCadastro(const QString& company) override;
    importclient::RemoteCadastro saveCadastro(const QString& company,
                                              const cadastro::Values& values) override;
    importclient::RemoteImportResult import(const QStringList& files,
                                            const importclient::RemoteImportOptions& options,
                                            const importclient::RemoteObserver& observer) override;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false, released_ = false;
    int imports_ = 0;
    QStringList files_;
    importclient::RemoteImportOptions options_;
};
