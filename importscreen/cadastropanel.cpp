/*
 * Builds one line edit per cadastro::data() entry for the chosen company's extra data. setCompany
 * empties and disables the fields. load asks the service once per company, then fills and enables
 * them. save checks every field, sends only the values that differ from kept_, and merges the
 * server's reply back into kept_. fields_ finds edits by key, while order_ keeps the data's order
 * for the tab chain and for enabling.
 */
#include "importscreen/cadastropanel.h"
#include "importscreen/importservice.h"
#include "suite/core/abort.h"
#include "suite/core/presenter.h"
#include "suite/widgets/guarded.h"
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace importscreen {
namespace {

// Room for a CNPJ typed with its mask.
constexpr int kMaskedCnpj = 18;

} // namespace

CadastroPanel::CadastroPanel(ImportService& service, QWidget* parent)
    : QWidget(parent), service_(service) {
    setObjectName(QStringLiteral("panCadastro"));
    auto* outer = new QVBoxLayout(this);
    lblSituacao = new QLabel(this);
    lblSituacao->setObjectName(QStringLiteral("lblSituacaoCadastro"));
    lblSituacao->setWordWrap(true);
    outer->addWidget(lblSituacao);
    auto* form = new QFormLayout;
    for (const cadastro::Datum& d : cadastro::data()) {
        const QString key = QString::fromLatin1(d.key);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("edt_") + key);
        // A CNPJ field takes 18 characters so that the masked form "11.222.333/0001-81" fits;
        // every other field gets its datum's width.
        edit->setMaxLength(d.cnpj ? kMaskedCnpj : d.width);
        auto* label = new QLabel(QString::fromUtf8(d.label), this);
        label->setBuddy(edit);
        form->addRow(label, edit);
        fields_.insert(key, edit);
        order_.append(edit);
    }
    outer->addLayout(form);
    btnGravar = new QPushButton(QStringLiteral("&Gravar cadastro"), this);
    btnGravar->setObjectName(QStringLiteral("btnGravarCadastro"));
    btnGravar->setAutoDefault(false);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(btnGravar);
    outer->addLayout(row);
    outer->addStretch();
    connect(btnGravar, &QPushButton::clicked, this, suite::handler(this, [this] { save(); }));
    // The panel starts in the empty, disabled state; this call is not skipped because loaded_ is
    // still false.
    setCompany(QString());
}

QList<QWidget*> CadastroPanel::tabChain() const {
    QList<QWidget*> out(order_.cbegin(), order_.cend());
    out.append(btnGravar);
    return out;
}

void CadastroPanel::setCompany(const QString& code) {
    // Setting the same company again keeps the read values and any edits. A different code, or the
    // same one before a successful load, drops them.
    if (loaded_ && code == company_)
        return;
    company_ = code;
    loaded_ = false;
    kept_.clear();
    display({});
    setEditable(false);
    lblSituacao->setText(code.isEmpty()
                             ? QStringLiteral("Informe a empresa para ver os seus dados.")
                             : QStringLiteral("Dados da empresa %1 que a ECD não traz.").arg(code));
}

void CadastroPanel::load() {
    if (loaded_ || company_.isEmpty())
        return;
    // On failure loaded_ stays false, so the fields stay empty and disabled and the next load()
    // asks again.
    const importclient::RemoteCadastro r = service_.loadCadastro(company_);
    if (r.status != importclient::RemoteCadastro::Status::Done) {
        lblSituacao->setText(QStringLiteral("Não foi possível ler os dados da empresa %1: %2")
                                 .arg(company_, r.message));
        return;
    }
    loaded_ = true;
    kept_ = r.values;
    display(kept_);
    setEditable(true);
}

void CadastroPanel::save() {
    if (!loaded_)
        return;
    cadastro::Values changed;
    for (const cadastro::Datum& d : cadastro::data()) {
        const QString key = QString::fromLatin1(d.key);
        QLineEdit* edit = fields_.value(key);
        // Each value is normalized before it is checked and compared, so only differences that
        // survive normalization count as changes.
        const QString value = cadastro::normalized(d, edit->text());
        // The first failing field gets focus and selection, and throwing EAbort leaves save before
        // anything is sent, even if other fields changed.
        if (const QString p = cadastro::problem(d, value); !p.isEmpty()) {
            edit->setFocus(Qt::OtherFocusReason);
            edit->selectAll();
            suite::presenter().message(p, suite::MsgType::Error, suite::mbOK, window());
            throw suite::EAbort();
        }
        // Values are compared with kept_; a key missing from kept_ compares as an empty value.
        if (value != kept_.value(key))
            changed.insert(key, value);
    }
    if (changed.isEmpty()) {
        suite::presenter().message(QStringLiteral("Nenhum dado foi alterado."),
                                   suite::MsgType::Information, suite::mbOK, window());
        return;
    }
    const importclient::RemoteCadastro r = service_.saveCadastro(company_, changed);
    if (r.status != importclient::RemoteCadastro::Status::Done) {
        suite::presenter().message(QStringLiteral("Os dados da empresa %1 não foram gravados: %2")
                                       .arg(company_, r.message),
                                   suite::MsgType::Error, suite::mbOK, window());
        return;
    }
    // The reply's values overwrite kept_ key by key, and keys the reply leaves out keep their old
    // value, so the next save compares against what was last kept.
    for (auto it = r.values.cbegin(); it != r.values.cend(); ++it)
        kept_.insert(it.key(), it.value());
    display(kept_);
    suite::presenter().message(QStringLiteral("Dados da empresa %1 gravados.").arg(company_),
                               suite::MsgType::Information, suite::mbOK, window());
}

void CadastroPanel::display(const cadastro::Values& values) {
    // A field whose key is absent from values is cleared, which is how display({}) empties the
    // form.
    for (auto it = fields_.cbegin(); it != fields_.cend(); ++it)
        it.value()->setText(values.value(it.key()));
}

void CadastroPanel::setEditable(bool on) {
    for (QLineEdit* e : std::as_const(order_))
        e->setEnabled(on);
    btnGravar->setEnabled(on);
}

} // namespace importscreen
