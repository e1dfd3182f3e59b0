#pragma once
#include "importscreen/importservice.h"
#include "suite/net/netconnection.h"

namespace importscreen {

// The screen's calls over the suite's connection to the configured server,
// in the base the shell chose. The import opens a connection of its own on
// the thread that runs it, so the screen's stays free meanwhile.
class NetImportService final : public ImportService {
public:
    NetImportService();

    CompanyList companies() override;
    importclient::RemoteCadastro loadCadastro(const QString& company) override;
    importclient::RemoteCadastro saveCadastro(const QString& company,
                                              const cadastro::Values& values) override;
    importclient::RemoteImportResult import(const QStringList& files,
                                            const importclient::RemoteImportOptions& options,
                                            const importclient::RemoteObserver& observer) override;

private:
    suite::TNetConnection net_;
};

} // namespace importscreen
