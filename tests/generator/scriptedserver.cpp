/*
 * Plays a scripted remote server for tests. Each call is logged as text in trace and counted per
 * method. It is then answered by the first scripted answer for that method whose call number and
 * argument pattern fit, either as an error or as rows shaped to the method's declared fields.
 */
#include "scriptedserver.h"
#include "interfaces/remotemethods.h"
#include <QJsonArray>

namespace {
// Null or absent cells give an empty QVariant; dates are read as dd/MM/yyyy at midnight.
QVariant valueOf(const QJsonValue& v, suite::FieldType type) {
    if (v.isNull() || v.isUndefined())
        return {};
    switch (type) {
    case suite::FieldType::String:
        return v.toString();
    case suite::FieldType::Float:
        return v.toDouble();
    case suite::FieldType::Integer:
        return qint64(v.toInteger());
    case suite::FieldType::DateTime:
        return QDateTime(QDate::fromString(v.toString(), "dd/MM/yyyy"), QTime(0, 0));
    }
    return {};
}
} // namespace

QString ScriptedServer::argText(const suite::RemoteArg& a) {
    switch (a.kind) {
    case suite::RemoteArg::Kind::Text:
        return a.value.toString();
    case suite::RemoteArg::Kind::Date:
        return a.value.toDate().toString("dd/MM/yyyy");
    case suite::RemoteArg::Kind::Float:
        return QString::number(a.value.toDouble(), 'g', 15);
    case suite::RemoteArg::Kind::Integer:
        return QString::number(a.value.toLongLong());
    case suite::RemoteArg::Kind::Null:
        return "null";
    case suite::RemoteArg::Kind::Bytes:
        return QString("<%1 bytes>").arg(a.value.toByteArray().size());
    }
    return {};
}

suite::RemoteResult ScriptedServer::call(const QString& method, QList<suite::RemoteArg>& args) {
    QStringList texts;
    for (const auto& a : args)
        texts << argText(a);
    trace << method + "(" + texts.join(", ") + ")";
    // Counts from 1, so an answer with "call": 2 serves only the second call of this method.
    const int n = ++callsOf_[method];

    const remote::MethodDecl* decl = remote::find(method);
    // The name must equal the declaration's name exactly, or the method is reported unknown.
    if (!decl || method != QLatin1String(decl->name))
        return suite::RemoteResult::failure(suite::RemoteError::UnknownMethod, method);
    suite::RemoteResult result;
    result.packet.fields = remote::packetFields(decl->fields);
    for (const auto& a : args)
        if (a.byRef)
            result.byRef << a.value.toString();

    for (const auto& av : answers_.value(method).toArray()) {
        const QJsonObject answer = av.toObject();
        if (answer.contains("call") && answer.value("call").toInt() != n)
            continue;
        if (answer.contains("match")) {
            const QJsonArray m = answer.value("match").toArray();
            bool ok = true;
            // A null in match accepts any argument, and a non-null entry past the last argument
            // fails, so ["01", null] fits calls whose first argument renders as 01.
            for (qsizetype i = 0; i < m.size() && ok; ++i)
                if (!m[i].isNull() && (i >= texts.size() || m[i].toString() != texts[i]))
                    ok = false;
            if (!ok)
                continue;
        }
        if (answer.contains("error")) {
            const QJsonObject e = answer.value("error").toObject();
            // A missing code gives error 8.
            return suite::RemoteResult::failure(
                static_cast<suite::RemoteError>(e.value("code").toInt(8)),
                e.value("message").toString());
        }
        for (const auto& rv : answer.value("rows").toArray()) {
            const QJsonObject row = rv.toObject();
            QVariantList values;
            // Missing row keys become null; keys outside the declared fields are dropped.
            for (const auto& f : result.packet.fields)
                values << valueOf(row.value(f.name), f.type);
            result.packet.rows.append(values);
        }
        // With no fitting answer, the result is an empty packet that carries the declared fields.
        break;
    }
    return result;
}
