#pragma once
#include "cadastro/cadastro.h"
#include "importclient/remotecadastro.h"
#include "importclient/remoteimport.h"
#include <QList>
#include <QString>
#include <QStringList>

// What the import screen asks of the application server, behind one seam so
// that the screen can be driven by a scripted stand-in.
namespace importscreen {

struct Company {
    QString code, name;
};

// The companies of the base the screen works in.
struct CompanyList {
    bool ok = false;
    QString message; // Portuguese, when not ok
    QList<Company> companies;
};

class ImportService {
public:
    virtual ~ImportService() = default;

    // Called on the screen's thread.
    virtual CompanyList companies() = 0;
    virtual importclient::RemoteCadastro loadCadastro(const QString& company) = 0;
    virtual importclient::RemoteCadastro saveCadastro(const QString& company,
                                                      const cadastro::Values& values) = 0;

    // Called on the import's own thread, blocking until the import ends; the
    // observer is called on that thread.
    virtual importclient::RemoteImportResult
    import(const QStringList& files, const importclient::RemoteImportOptions& options,
           const importclient::RemoteObserver& observer) = 0;
};

} // namespace importscreen
