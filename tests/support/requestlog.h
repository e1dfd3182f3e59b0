#pragma once
#include "suite/core/remote.h"
#include <QDate>
#include <QMutex>
#include <QStringList>
#include <utility>

// What a server received, call by call, from its connections' threads:
// "method(arg, arg, ...)", dates as dd/MM/yyyy.
struct RequestLog {
    QMutex mutex;
    QStringList calls;

    void add(const QString& method, const QList<suite::RemoteArg>& args) {
        QStringList texts;
        for (const suite::RemoteArg& a : args)
            texts << (a.kind == suite::RemoteArg::Kind::Date
                          ? a.value.toDate().toString(QStringLiteral("dd/MM/yyyy"))
                      : a.kind == suite::RemoteArg::Kind::Null ? QStringLiteral("null")
                                                               : a.value.toString());
        const QMutexLocker lock(&mutex);
        calls << method + u'(' + texts.join(QStringLiteral(", ")) + u')';
    }
    // What came so far, forgotten here.
    QStringList take() {
        const QMutexLocker lock(&mutex);
        return std::exchange(calls, {});
    }
};
