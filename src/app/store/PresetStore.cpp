/*
 * Turns a camera into compact JSON, remembers it for this run and queues it for a writer thread,
 * so that storing does not wait for the file. Recalling looks first at what this run stored, then
 * at the file, and both go through the same decoder. The mutex covers only the queue and its two
 * flags. Destruction asks the writer to stop and waits until the queue is empty.
 */
#include "app/store/PresetStore.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <utility>

#include "app/store/SettingsFile.h"

namespace corvinel {

namespace {
// Every one of these must be present as a number for an entry to decode; other keys in the object
// are ignored.
const char* const kArchiveKeys[] = {"X", "Y", "Z", "Longitude", "Latitude"};
}  // namespace

// The writer thread starts in the initializer list, which works because _writer is the last member
// declared: the mutex, queue and flags it uses already exist.
PresetStore::PresetStore(std::shared_ptr<SettingsFile> file)
    : _file(std::move(file)), _settings(_file->open()), _writer([this] { writeLoop(); }) {
    connect(this, &PresetStore::writeFailed, this, &PresetStore::reportFailure,
            Qt::QueuedConnection);
}

PresetStore::PresetStore(const QString& fileName)
    : PresetStore(std::make_shared<SettingsFile>(fileName)) {}

PresetStore::~PresetStore() {
    {
        // Set under the mutex, so that the writer cannot miss it between testing its condition and
        // falling asleep.
        std::lock_guard lock(_mutex);
        _stop = true;
    }
    _wake.notify_all();
    // Waits for every queued write, so a slow file holds up destruction.
    _writer.join();
}

QString PresetStore::fileName() const {
    return _file->fileName();
}

void PresetStore::setFailureHandler(std::function<void(const QString&)> handler) {
    _failureHandler = std::move(handler);
}

void PresetStore::reportFailure(const QString& message) {
    if (_failureHandler) {
        _failureHandler(message);
    }
}

QByteArray PresetStore::encode(const Camera& camera) {
    KeyedArchive archive;
    camera.encodeWithCoder(archive);
    QJsonObject object;
    for (const auto& [key, value] : archive) {
        object.insert(QString::fromStdString(key), value);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<Camera> PresetStore::decode(const QByteArray& data) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    KeyedArchive archive;
    for (const char* key : kArchiveKeys) {
        const QJsonValue value = object.value(QLatin1String(key));
        // A missing key fails here too, and so does a number in quotes: "X":"1.5" refuses the
        // whole entry.
        if (!value.isDouble()) {
            return std::nullopt;
        }
        archive[key] = value.toDouble();
    }
    return Camera::initWithCoder(archive);  // refuses non-finite values
}

QString PresetStore::keyFor(QChar letter) {
    // Capitals fall below 'a' and get no key: 'A' is 65, 'a' is 97.
    if (letter < QLatin1Char('a') || letter > QLatin1Char('z')) {
        return {};
    }
    return QStringLiteral("Preset-") + letter;
}

void PresetStore::store(QChar letter, const Camera& camera) {
    const QString key = keyFor(letter);
    if (key.isEmpty()) {
        return;
    }
    const QByteArray encoded = encode(camera);
    // Remembered before the refusal check, so that recall works even when nothing may be written.
    _stored[key] = encoded;
    if (!_file->refusal().isEmpty()) {
        return;  // kept for this run only, as was told when the file was taken
    }
    {
        std::lock_guard lock(_mutex);
        // Kept as text so that the preferences file stays readable.
        _jobs.push_back({key, QString::fromUtf8(encoded)});
    }
    _wake.notify_one();
}

std::optional<Camera> PresetStore::recall(QChar letter) const {
    const QString key = keyFor(letter);
    if (key.isEmpty()) {
        return std::nullopt;
    }
    if (const auto it = _stored.find(key); it != _stored.end()) {
        return decode(it->second);
    }
    const QVariant value = _settings ? _settings->value(key) : QVariant();
    if (!value.isValid()) {
        return std::nullopt;
    }
    return decode(value.toByteArray());
}

void PresetStore::writeLoop() {
    std::unique_lock lock(_mutex);
    for (;;) {
        _wake.wait(lock, [this] { return _stop || !_jobs.empty(); });
        // The wait ends on a stop or a job, so an empty queue here means stop. With a stop and two
        // jobs left, both are written first.
        if (_jobs.empty()) {
            return;  // stopping, and every job is written
        }
        const Job job = std::move(_jobs.front());
        _jobs.pop_front();
        // Set before the lock is released; otherwise idle could see an empty queue and report no
        // write while this one is starting.
        _writing = true;
        // Released during the write, so that store can queue further jobs without waiting for the
        // disk.
        lock.unlock();
        write(job);
        lock.lock();
        _writing = false;
    }
}

bool PresetStore::idle() {
    std::lock_guard lock(_mutex);
    return _jobs.empty() && !_writing;
}

void PresetStore::write(const Job& job) {
    const QString reason = _file->write({{job.key, job.value}});
    // The exchange runs only for a failed write: the first finds false and goes on to report,
    // later ones find true and return. A success in between does not reset it.
    if (reason.isEmpty() || std::exchange(_failed, true)) {
        return;
    }
    const QString message = tr("The viewpoint could not be kept in \u201c%1\u201d: %2.")
                                .arg(QDir::toNativeSeparators(_file->fileName()), reason);
    // Queued to the main thread; dropped there should the store be gone by then.
    emit writeFailed(message);
}

}  // namespace corvinel
