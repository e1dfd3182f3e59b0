/*
 * Answers each presenter call from queues the test fills beforehand and records what was asked in
 * public lists the test reads afterwards. Every call first records the request, then takes the
 * front answer from its own queue, so answers are used in call order, one per call. An empty queue
 * falls back to a fixed default. When built with install set, the object replaces the process
 * presenter and puts the previous one back when destroyed, so nested instances restore correctly
 * only when destroyed in reverse order of creation.
 */
#include "suite/widgets/scriptedpresenter.h"

namespace suite {

// previous_ is filled only when installing, and installed_ makes the destructor leave the process
// presenter alone for an instance that never installed itself.
ScriptedPresenter::ScriptedPresenter(bool install) : installed_(install) {
    if (install)
        previous_ = setPresenter(this);
}

ScriptedPresenter::~ScriptedPresenter() {
    if (installed_)
        setPresenter(previous_);
}

QStringList ScriptedPresenter::texts() const {
    QStringList out;
    for (const Shown& s : messages)
        out.append(s.text);
    return out;
}

QString ScriptedPresenter::lastText() const {
    return messages.isEmpty() ? QString() : messages.last().text;
}

// onMessage and the installed state are kept, so a test can reset between steps without
// reinstalling.
void ScriptedPresenter::clear() {
    messages.clear();
    pickers.clear();
    saves.clear();
    opens.clear();
    asked.clear();
    textAnswers_.clear();
    messageAnswers_.clear();
    pickAnswers_.clear();
    manyAnswers_.clear();
    saveAnswers_.clear();
    openAnswers_.clear();
}

// Routed through detailedMessage with an empty detail, so plain boxes are recorded and use the
// same answer queue.
int ScriptedPresenter::message(const QString& text, MsgType type, int buttons, QWidget* parent) {
    return detailedMessage(text, QString(), type, buttons, parent);
}

int ScriptedPresenter::detailedMessage(const QString& text, const QString& detail, MsgType type,
                                       int buttons, QWidget*) {
    messages.append({text, type, buttons, detail});
    // Runs after the append, so messages.last() is this box, and before any queued answer is
    // taken.
    if (onMessage)
        onMessage(messages.last());
    if (!messageAnswers_.isEmpty())
        return messageAnswers_.takeFirst();
    // With no queued answer, OK wins over Yes: mbOK|mbCancel gives mrOK, mbYes|mbNo gives mrYes,
    // and a box with neither gives mrCancel.
    if (buttons & mbOK)
        return mrOK;
    if (buttons & mbYes)
        return mrYes;
    return mrCancel;
}

int ScriptedPresenter::pickOne(const PickList& list, QWidget*) {
    pickers.append({list, {}, false});
    // The queued row is used up even when it is out of range: answerPick(5) on a three-row list
    // returns -1, the same as a cancel.
    const int row = pickAnswers_.isEmpty() ? -1 : pickAnswers_.takeFirst();
    return row >= 0 && row < list.rows.size() ? row : -1;
}

bool ScriptedPresenter::pickMany(const PickList& list, QList<int>& chosen, QWidget*) {
    // The incoming selection is recorded as the preselection before a scripted answer may
    // overwrite it.
    pickers.append({list, chosen, true});
    if (manyAnswers_.isEmpty())
        return false;
    const std::optional<QList<int>> answer = manyAnswers_.takeFirst();
    // A queued nullopt cancels and leaves chosen as the caller passed it.
    if (!answer)
        return false;
    chosen = *answer;
    return true;
}

bool ScriptedPresenter::saveFile(const SaveRequest& request, QString& chosen, QWidget*) {
    saves.append(request);
    if (saveAnswers_.isEmpty())
        return false;
    const std::optional<QString> answer = saveAnswers_.takeFirst();
    if (!answer)
        return false;
    chosen = *answer;
    return true;
}

bool ScriptedPresenter::openFiles(const OpenRequest& request, QStringList& chosen, QWidget*) {
    opens.append(request);
    if (openAnswers_.isEmpty())
        return false;
    chosen = openAnswers_.takeFirst();
    // A queued empty list still replaces chosen, then counts as a cancel; askText treats an empty
    // queued text the same way.
    return !chosen.isEmpty();
}

bool ScriptedPresenter::askText(const TextRequest& request, QString& typed, QWidget*) {
    asked.append(request);
    if (textAnswers_.isEmpty())
        return false;
    typed = textAnswers_.takeFirst();
    return !typed.isEmpty();
}

} // namespace suite
