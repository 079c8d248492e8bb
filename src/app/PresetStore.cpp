#include "app/PresetStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

namespace corvinel {

namespace {
const char* const kArchiveKeys[] = {"X", "Y", "Z", "Longitude", "Latitude"};
}

PresetStore::PresetStore()
    : _settings(
          std::make_unique<QSettings>(QStringLiteral("Corvinel"), QStringLiteral("Corvinel"))) {}

PresetStore::PresetStore(const QString& fileName)
    : _settings(std::make_unique<QSettings>(fileName, QSettings::IniFormat)) {}

PresetStore::~PresetStore() = default;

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
        if (!value.isDouble()) {
            return std::nullopt;
        }
        archive[key] = value.toDouble();
    }
    return Camera::initWithCoder(archive);  // refuses non-finite values
}

void PresetStore::store(const QString& key, const Camera& camera) {
    // Kept as text so that the preferences file stays readable.
    _settings->setValue(key, QString::fromUtf8(encode(camera)));
    _settings->sync();
}

std::optional<Camera> PresetStore::recall(const QString& key) const {
    const QVariant value = _settings->value(key);
    if (!value.isValid()) {
        return std::nullopt;
    }
    return decode(value.toByteArray());
}

}  // namespace corvinel
