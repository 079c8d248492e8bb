// The short notes that tell a change over the view: "Volume 70 %", "Trail 21", "Speed 1/4×",
// "Stacked mode". Each is drawn by the renderer over the view's top left corner and fades out
// after about a second (TrailRenderer::showNote), so it is never in a saved picture or an
// export. View ▸ Feedback Notes turns them off and on, kept across runs.
//
// Main thread only. Owns nothing but the guards of the view and the item; the renderer draws
// the note, the preference store keeps the choice. Tells the source control's sound and speed
// changes by itself; the view's own commands (and any other) call show().
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>

#include "app/render/TrailScene.h"

class QAction;

namespace corvinel {

class PreferenceStores;
class SourceControl;
class TrailRenderer;

class FeedbackNotes : public QObject {
    Q_OBJECT

public:
    // `over` is the view: its font, and its pixels' ratio to the device's.
    FeedbackNotes(TrailRenderer& renderer, PreferenceStores& stores, SourceControl& sources,
                  QWidget* over);

    // The one entry point: `text` over the view for a moment, in place of any note showing;
    // nothing while the notes are turned off.
    void show(const QString& text);
    // What show() said last (also while turned off: what it would have said); empty before.
    const QString& lastText() const { return _lastText; }

    // View ▸ Feedback Notes: marked as the preference stands, and toggling it.
    void bindItem(QAction* item);
    void toggle();
    bool enabled() const;

    // The notes of the view's own commands.
    void tellLength(uint32_t length);
    void tellMode(TrailMode mode);

private:
    void tellSound(double volume, bool muted);
    void tellSpeed(double speed);
    void tellStride(int stride);
    // A section set (a cleared one is told by its command: a new movie clears it too).
    void tellSection();
    void markItem();

    TrailRenderer& _renderer;
    PreferenceStores& _stores;
    SourceControl& _sources;
    QPointer<QWidget> _over;
    QPointer<QAction> _item;
    QString _lastText;
};

}  // namespace corvinel
