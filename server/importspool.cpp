/*
 * Receives the files of a remote import into a new temporary folder, with one subfolder per
 * announced file. open makes the folder and an empty file for each entry. append writes parts
 * strictly in order, counting bytes and feeding a SHA-256 hash per file. complete flushes the last
 * file and compares each file's count and hash with what was announced. Only one file is open for
 * writing at a time. The QTemporaryDir removes its folder when the spool is destroyed.
 */
#include "server/importspool.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

namespace server {

struct ImportSpool::Impl {
    std::unique_ptr<QTemporaryDir> dir;
    // Per-file progress: bytes accepted so far and the running hash of exactly those bytes.
    struct Arriving {
        qint64 got = 0;
        QCryptographicHash hash{QCryptographicHash::Sha256};
    };
    std::vector<Arriving> arriving;
    // The file parts are going into; one at a time, as the client sends them.
    QFile out;
    // -1 means no file is open; any other value is the index whose path is in out.
    int outIndex = -1;
};

namespace {

// The last part of a name as either system writes it; never a way out of
// its folder.
QString plainName(const QString& name) {
    // Both separators count: "C:\\livros\\a.txt" gives "a.txt". A name ending in a separator, such
    // as "dir/", gives an empty last part and falls back to the fixed name.
    QString n = QString(name).replace(u'\\', u'/').section(u'/', -1);
    if (n.isEmpty() || n == QLatin1String(".") || n == QLatin1String(".."))
        n = QStringLiteral("livro.txt");
    return n;
}

} // namespace

ImportSpool::ImportSpool() : d_(std::make_unique<Impl>()) {}

ImportSpool::~ImportSpool() {
    d_->out.close();
}

bool ImportSpool::open(const QString& parent, const QList<File>& files, QString& error) {
    // An empty parent uses the system temporary folder.
    const QString base = parent.isEmpty() ? QDir::tempPath() : parent;
    QDir().mkpath(base); // a configured folder is made on first use
    d_->dir =
        std::make_unique<QTemporaryDir>(base + QStringLiteral("/gerarqprev-importacao-XXXXXX"));
    if (!d_->dir->isValid()) {
        error = QStringLiteral("não foi possível criar a pasta temporária da importação em %1: %2")
                    .arg(base, d_->dir->errorString());
        return false;
    }
    files_ = files;
    d_->arriving = std::vector<Impl::Arriving>(static_cast<size_t>(files.size()));
    for (qsizetype i = 0; i < files.size(); ++i) {
        // A numbered subfolder per file keeps two files with the same plain name apart.
        const QString folder = d_->dir->filePath(QString::number(i));
        QFile empty(folder + u'/' + plainName(files[i].name));
        // WriteOnly creates the file empty, so it exists even if no part ever arrives for it.
        if (!QDir().mkpath(folder) || !empty.open(QIODevice::WriteOnly)) {
            error = QStringLiteral("não foi possível criar %1: %2")
                        .arg(empty.fileName(), empty.errorString());
            return false;
        }
        paths_.append(empty.fileName());
    }
    return true;
}

bool ImportSpool::append(int file, qint64 offset, const QByteArray& bytes, QString& error) {
    if (file < 0 || file >= files_.size()) {
        error = QStringLiteral("arquivo %1 não anunciado no início da importação").arg(file);
        return false;
    }
    Impl::Arriving& a = d_->arriving[static_cast<size_t>(file)];
    const File& f = files_[file];
    // Parts must come in order, with no gaps or repeats. With 1000 bytes received, a part at
    // offset 1000 is taken and one at 0 is refused.
    if (offset != a.got) {
        error = QStringLiteral("parte de %1 na posição %2; esperada a posição %3")
                    .arg(f.name)
                    .arg(offset)
                    .arg(a.got);
        return false;
    }
    // Compared against the bytes still missing. With 1500 announced and 1000 received, a 600-byte
    // part is refused.
    if (bytes.size() > f.size - a.got) {
        error = QStringLiteral("%1 passou dos %2 bytes anunciados").arg(f.name).arg(f.size);
        return false;
    }
    // Moving to another file closes the previous one. Append mode continues after the bytes it
    // already holds.
    if (d_->outIndex != file) {
        d_->out.close();
        d_->out.setFileName(paths_[file]);
        d_->outIndex = file;
        if (!d_->out.open(QIODevice::Append)) {
            error = QStringLiteral("não foi possível gravar %1: %2")
                        .arg(d_->out.fileName(), d_->out.errorString());
            return false;
        }
    }
    if (d_->out.write(bytes) != bytes.size()) {
        error = QStringLiteral("não foi possível gravar %1: %2")
                    .arg(d_->out.fileName(), d_->out.errorString());
        return false;
    }
    // Counted and hashed only after the write succeeded, so a failed part changes neither.
    a.got += bytes.size();
    a.hash.addData(bytes);
    return true;
}

bool ImportSpool::complete(const QStringList& sha256, QString& error) {
    if (!d_->out.flush()) {
        error = QStringLiteral("não foi possível gravar %1: %2")
                    .arg(d_->out.fileName(), d_->out.errorString());
        return false;
    }
    // Resetting the index makes a later append reopen its file.
    d_->out.close();
    d_->outIndex = -1;
    if (sha256.size() != files_.size()) {
        error = QStringLiteral("%1 resumo(s) SHA-256 para %2 arquivo(s)")
                    .arg(sha256.size())
                    .arg(files_.size());
        return false;
    }
    for (qsizetype i = 0; i < files_.size(); ++i) {
        Impl::Arriving& a = d_->arriving[static_cast<size_t>(i)];
        // The size is checked before the hash, so a short file is reported by its byte count.
        if (a.got != files_[i].size) {
            error = QStringLiteral("%1 chegou com %2 de %3 bytes")
                        .arg(files_[i].name)
                        .arg(a.got)
                        .arg(files_[i].size);
            return false;
        }
        // The hex digest is lower case and the announced one is lowered too, so case does not
        // matter.
        if (QString::fromLatin1(a.hash.result().toHex()) != sha256[i].toLower()) {
            error = QStringLiteral("%1 chegou diferente do que foi enviado (SHA-256)")
                        .arg(files_[i].name);
            return false;
        }
    }
    return true;
}

} // namespace server
