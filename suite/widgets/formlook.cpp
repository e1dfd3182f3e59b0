#include "suite/widgets/formlook.h"
#include <QPalette>
#include <QWidget>

namespace suite {

QFont captionFont(bool bold) {
    // Where the suite's font is missing, a face of the same narrow metrics
    // keeps the captions within the room the layout gives them.
    static const bool substituted = [] {
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                                    QStringLiteral("Nimbus Sans"),
                                    QStringLiteral("DejaVu Sans Condensed")});
        return true;
    }();
    Q_UNUSED(substituted);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSize(8);
    f.setBold(bold);
    return f;
}

void paintBase(QWidget* w, const QColor& base) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, base);
    w->setPalette(pal);
}

} // namespace suite
