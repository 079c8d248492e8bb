/*
 * Turns a camera into JSON text and back, and keeps one such text per letter in a settings file
 * without making the caller wait for the disk. store encodes on the caller's thread, notes the
 * result in _stored and queues a job; writeLoop takes the jobs in order and writes each through a
 * QSettings that it opens itself. recall asks _stored first and then the file. Failures come back
 * by a queued signal to the handler, and the destructor lets the writer empty the queue before
 * joining it.
 */
#include "app/PresetStore.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

namespace corvinel {

namespace {
// encode writes whatever keys the camera archives, but decode reads only these and needs all of
// them: a key added to the camera must be added here too, or it is not read back.
const char* const kArchiveKeys[] = {"X", "Y", "Z", "Longitude", "Latitude"};

// Why the preferences file could not be written, as far as can be told from outside:
// QSettings itself says only "access" or "format".
QString writeFailureReason(const QString& fileName, QSettings::Status status) {
    if (status == QSettings::FormatError) {
        return QStringLiteral("the file is not in a format that can be read back");
    }
    const QFileInfo file(fileName);
    if (file.isDir()) {
        return QStringLiteral("it is a folder, not a file");
    }
    if (file.exists() && !file.isWritable()) {
        return QStringLiteral("the file is read-only");
    }
    QFileInfo folder(file.absolutePath());
    // Climbs to the nearest path that exists, since missing folders would have to be made there:
    // for /a/b/c.ini with only /a present, it goes from /a/b to /a. The root is its own parent,
    // which ends the loop.
    while (!folder.exists() && folder.absoluteFilePath() != folder.absolutePath()) {
        folder = QFileInfo(folder.absolutePath());
    }
    if (!folder.isDir()) {
        return QStringLiteral("%1 is not a folder").arg(folder.absoluteFilePath());
    }
    if (!folder.isWritable()) {
        return QStringLiteral("the folder %1 cannot be written").arg(folder.absoluteFilePath());
    }
    return QStringLiteral("it could not be written");
}
}  // namespace

PresetStore::PresetStore()
    : _settings(
          std::make_unique<QSettings>(QStringLiteral("Corvinel"), QStringLiteral("Corvinel"))),
      _open([] {
          return std::make_unique<QSettings>(QStringLiteral("Corvinel"),
                                             QStringLiteral("Corvinel"));
      }),
      _writer([this] { writeLoop(); }) {
    connect(this, &PresetStore::writeFailed, this, &PresetStore::reportFailure,
            Qt::QueuedConnection);
}

// The lambda holds a copy of fileName, as the writer calls it after this constructor may have
// returned. _writer must stay the last member declared, so that the mutex, the queue and _open
// exist before its thread starts.
PresetStore::PresetStore(const QString& fileName)
    : _settings(std::make_unique<QSettings>(fileName, QSettings::IniFormat)),
      _open([fileName] { return std::make_unique<QSettings>(fileName, QSettings::IniFormat); }),
      _writer([this] { writeLoop(); }) {
    connect(this, &PresetStore::writeFailed, this, &PresetStore::reportFailure,
            Qt::QueuedConnection);
}

PresetStore::~PresetStore() {
    {
        std::lock_guard lock(_mutex);
        // Set under the lock, or the writer could miss the wake-up between testing _stop and going
        // to sleep.
        _stop = true;
    }
    _wake.notify_all();
    _writer.join();
}

QString PresetStore::fileName() const {
    return _settings->fileName();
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
        // A missing key reads as undefined, so this one test refuses both an absent value and one
        // of the wrong type, such as a number in quotes.
        if (!value.isDouble()) {
            return std::nullopt;
        }
        archive[key] = value.toDouble();
    }
    return Camera::initWithCoder(archive);  // refuses non-finite values
}

QString PresetStore::keyFor(QChar letter) {
    // Capitals fall outside the range too: 'a' gives "Preset-a", 'A' an empty key.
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
    _stored[key] = encoded;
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
    const QVariant value = _settings->value(key);
    if (!value.isValid()) {
        return std::nullopt;
    }
    // toByteArray gives the text back as UTF-8, the reverse of the conversion in store.
    return decode(value.toByteArray());
}

void PresetStore::writeLoop() {
    std::unique_ptr<QSettings> settings;
    std::unique_lock lock(_mutex);
    for (;;) {
        _wake.wait(lock, [this] { return _stop || !_jobs.empty(); });
        if (_jobs.empty()) {
            return;  // stopping, and every job is written
        }
        const Job job = std::move(_jobs.front());
        _jobs.pop_front();
        // The file is written without the lock, so that store can queue more jobs during a slow
        // write.
        lock.unlock();
        if (!settings) {
            settings = _open();
        }
        if (!write(*settings, job)) {
            settings.reset();  // its status stays an error; the next write starts afresh
        }
        lock.lock();
    }
}

bool PresetStore::write(QSettings& settings, const Job& job) {
    settings.setValue(job.key, job.value);
    // setValue alone may leave the value in memory; sync writes it out now, so that the status
    // read next covers this job.
    settings.sync();
    const QSettings::Status status = settings.status();
    if (status == QSettings::NoError) {
        return true;
    }
    const QString message = QStringLiteral("The viewpoint could not be kept in \u201c%1\u201d: %2.")
                                .arg(QDir::toNativeSeparators(settings.fileName()),
                                     writeFailureReason(settings.fileName(), status));
    // Queued to the main thread; dropped there should the store be gone by then.
    emit writeFailed(message);
    // The job is not queued again, but recall still finds the pose in _stored for as long as the
    // store lives.
    return false;
}

}  // namespace corvinel
