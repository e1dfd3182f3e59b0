#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace server {

// The files of one remote import on the server's disk while they arrive,
// so that memory does not follow a book's size: each in a folder of its own
// under a temporary one, by the workstation's own file name (what the import
// says of a file then names it as the user knows it), counted and hashed as
// the parts come. Everything on disk goes with the object.
class ImportSpool {
public:
    struct File {
        QString name; // as the workstation named it
        qint64 size = 0;
    };
    ImportSpool();
    ~ImportSpool();
    ImportSpool(const ImportSpool&) = delete;
    ImportSpool& operator=(const ImportSpool&) = delete;

    // Makes the folders under parent (empty: the system's temporary folder);
    // false with error set when it cannot.
    bool open(const QString& parent, const QList<File>& files, QString& error);
    // The next bytes of a file, which must start where the last part ended
    // and stay within its size; false with error set otherwise.
    bool append(int file, qint64 offset, const QByteArray& bytes, QString& error);
    // Every file whole and with the workstation's SHA-256 (hex); false with
    // error naming the first that is not.
    bool complete(const QStringList& sha256, QString& error);

    const QList<File>& files() const { return files_; }
    QStringList paths() const { return paths_; } // where the import reads them

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    QList<File> files_;
    QStringList paths_;
};

} // namespace server
