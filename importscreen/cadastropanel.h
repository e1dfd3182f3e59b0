#pragma once
#include "cadastro/cadastro.h"
#include <QMap>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace importscreen {

class ImportService;

// The "Cadastro" tab: the company's data its books do not carry, one field
// per datum, read from the server for the company chosen, checked here
// before anything is sent, kept through the server.
class CadastroPanel final : public QWidget {
    Q_OBJECT
public:
    CadastroPanel(ImportService& service, QWidget* parent = nullptr);

    // The company whose data the fields show; read again at the next load().
    void setCompany(const QString& code);
    // Reads the company's data unless the fields already show it.
    void load();
    // Checks every field, then keeps the ones changed since they were read.
    void save();

    QLineEdit* field(const QString& key) const { return fields_.value(key); }
    QList<QWidget*> tabChain() const; // the fields, then the button
    QLabel* lblSituacao = nullptr;
    QPushButton* btnGravar = nullptr;

private:
    void display(const cadastro::Values& values);
    void setEditable(bool on);

    ImportService& service_;
    QString company_;
    bool loaded_ = false;
    cadastro::Values kept_; // as read or last kept
    QMap<QString, QLineEdit*> fields_;
    QList<QLineEdit*> order_;
};

} // namespace importscreen
