#pragma once
#include "importscreen/importrun.h"
#include "importscreen/importservice.h"
#include "suite/widgets/rotigeral.h"
#include "suite/widgets/savedialog.h"
#include <QPointer>
#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QShortcut;
class QSortFilterProxyModel;
class QTabWidget;
class QTableView;

namespace suite {
class TBtnPesquisa;
}

namespace importscreen {

class BookListModel;
class CadastroPanel;
class FindingsModel;

// The screen through which an accountant's workstation brings a client
// company's ECD books in through the application server (KLT40510): the
// company, the files in the order the import reads them, a simulation or the
// import itself on a thread of its own with its progress and "Cancelar",
// the findings and the report; and, on a second tab, the company's data the
// books do not carry.
class TfrmImportarEcd : public suite::TfrmRotiGeral {
    Q_OBJECT
public:
    explicit TfrmImportarEcd(std::unique_ptr<ImportService> service, QWidget* parent = nullptr);
    ~TfrmImportarEcd() override;

    // The company.
    QLabel* lblEmpresa = nullptr;
    QLineEdit* edtCdEmpresa = nullptr;
    suite::TBtnPesquisa* btpEmpresa = nullptr;
    QLineEdit* edtNmEmpresa = nullptr;
    QTabWidget* pgcAbas = nullptr;

    // "Livros": the files, the run, its result.
    QTableView* tblArquivos = nullptr;
    QPushButton* btnAdicionar = nullptr;
    QPushButton* btnRemover = nullptr;
    QLabel* lblOrdem = nullptr; // books left out, and what will refuse the import
    QPushButton* btnSimular = nullptr;
    QPushButton* btnImportar = nullptr;
    QFrame* panBarra = nullptr; // shown during a run
    QLabel* lblBarra = nullptr;
    QProgressBar* prgBarra = nullptr;
    QPushButton* sbtCancelar = nullptr;
    QPlainTextEdit* txtRelatorio = nullptr;
    QLabel* lblOcorrencias = nullptr;
    QTableView* tblOcorrencias = nullptr;
    QPushButton* btnSalvarCsv = nullptr;

    // "Cadastro".
    CadastroPanel* panCadastro = nullptr;

    suite::TSaveDialog sdgCsv;

    BookListModel& books() const { return *books_; }
    FindingsModel& findings() const { return *findings_; }
    bool running() const { return run_ != nullptr; }

public slots:
    void FormClose(QObject* Sender, suite::TCloseAction& Action);

protected:
    bool focusNextPrevChild(bool next) override;

private:
    void buildCompany(QWidget* parent);
    QWidget* buildBooks();
    void bindHandlers();
    void setTabOrders();
    // The Tab order of the tab shown, from the company code.
    QList<QWidget*> tabChain() const;

    // The company code padded, its name shown, the Cadastro tab told.
    void companyEntered();
    void pickCompany();
    const CompanyList& companies(bool refresh);

    void addFiles();
    void removeFile();
    void showOrder();

    void startRun(bool simulate);
    void setRunning(bool on);
    void onProgress(const importclient::RemoteProgress& p);
    void onFinished(const importclient::RemoteImportResult& result, const QList<FindingRow>& rows);
    void cancelRun();
    void saveCsv();

    std::unique_ptr<ImportService> service_;
    std::optional<CompanyList> companies_;
    BookListModel* books_ = nullptr;
    FindingsModel* findings_ = nullptr;
    QSortFilterProxyModel* sortedFindings_ = nullptr;
    QShortcut* escCancela_ = nullptr;
    QPointer<ImportRun> run_;
    QString company_; // of the run going on
    QString lastFolder_;
};

} // namespace importscreen
