#include "fakeimportservice.h"
#include <chrono>

using namespace std::chrono_literals;

int FakeImportService::imports() const {
    const std::lock_guard lock(mutex_);
    return imports_;
}

QStringList FakeImportService::importedFiles() const {
    const std::lock_guard lock(mutex_);
    return files_;
}

importclient::RemoteImportOptions FakeImportService::importedOptions() const {
    const std::lock_guard lock(mutex_);
    return options_;
}

bool FakeImportService::waitUntilHeld() {
    std::unique_lock lock(mutex_);
    // The predicate returns at once if the import is already held, so a hold that began before
    // this call is not missed; the result is false after 10 s without one.
    return changed_.wait_for(lock, 10s, [this] { return held_; });
}

void FakeImportService::release() {
    const std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
}

// Wakes a held import without releasing it, so that it looks again at observer.cancelled(), which
// cannot notify changed_ by itself.
void FakeImportService::poke() {
    const std::lock_guard lock(mutex_);
    changed_.notify_all();
}

importscreen::CompanyList FakeImportService::companies() {
    ++companyCalls;
    return companyList;
}

importclient::RemoteCadastro FakeImportService::loadCadastro(const QString&) {
    ++loads;
    return loaded;
}

// Each call appends its values. A Done answer echoes back the values just saved, in place of the
// scripted ones; any other status is returned as scripted.
importclient::RemoteCadastro FakeImportService::saveCadastro(const QString&,
                                                             const cadastro::Values& values) {
    saved.append(values);
    importclient::RemoteCadastro r = saveAnswer;
    if (r.status == importclient::RemoteCadastro::Status::Done)
        r.values = values;
    return r;
}

importclient::RemoteImportResult
FakeImportService::import(const QStringList& files,
                          const importclient::RemoteImportOptions& options,
                          const importclient::RemoteObserver& observer) {
    {
        const std::lock_guard lock(mutex_);
        ++imports_;
        files_ = files;
        options_ = options;
    }
    for (const importclient::RemoteProgress& p : std::as_const(script.progress))
        observer.progress(p);
    for (const importer::Finding& f : std::as_const(script.findings))
        observer.finding(f);
    if (script.hold) {
        std::unique_lock lock(mutex_);
        held_ = true;
        changed_.notify_all();
        // A test that never lets go fails on its own wait, not here.
        changed_.wait_for(lock, 30s, [&] { return released_ || observer.cancelled(); });
        // Both flags are cleared so that the next scripted import holds again and waits for a new
        // release.
        held_ = released_ = false;
    }
    // A cancel outranks the scripted result, whether or not the import was held.
    if (observer.cancelled()) {
        importclient::RemoteImportResult r;
        r.status = importclient::RemoteImportResult::Status::Cancelled;
        return r;
    }
    return script.result;
}
