#include "app/view/InfoPanelLayout.h"

#include <QLineEdit>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QWidget>

#include <algorithm>
#include <string>

#include "core/InfoText.h"

namespace corvinel {

namespace {
// Between the main window and the panel, and between the panel and the view's edges.
constexpr int kGap = 8;

// The width a line edit needs to show `text` whole: the text, the margins a line edit keeps
// inside its frame, and the frame the style draws.
int widthFor(const QLineEdit* field, const QString& text) {
    const QMargins margins = field->textMargins();
    // QLineEdit keeps 2 pixels on either side of its text, and a few for the cursor.
    const int inner =
        field->fontMetrics().horizontalAdvance(text) + margins.left() + margins.right() + 2 * 2 + 4;
    QStyleOptionFrame option;
    option.initFrom(field);
    option.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
    option.rect = field->rect();
    return field->style()
        ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, field->height()), field)
        .width();
}
}  // namespace

void fitFieldToText(QLineEdit* field, const QString& longest) {
    if (!field) {
        return;
    }
    const auto fit = [field](const QString& text) {
        const int width = widthFor(field, text);
        if (width > field->minimumWidth()) {
            field->setMinimumWidth(width);
        }
    };
    fit(longest);
    QObject::connect(field, &QLineEdit::textChanged, field, fit);
}

QStringList longestInfoTexts() {
    // The widest each figure gets: a picture's largest side, rates and lengths of four
    // digits, and a position of ten hours at the slowest speed.
    const InfoTexts texts = infoTexts({8192, 8192}, 9999.9, 9999, {9999, 9999}, 9999.9);
    QStringList out;
    for (const std::string* text :
         {&texts.movieSize, &texts.frameRate, &texts.count, &texts.viewSize, &texts.renderRate}) {
        out << QString::fromStdString(*text);
    }
    out << QString::fromStdString(formatInfoPosition(35999.99, 35999.99, 1.0 / 16));
    return out;
}

QPoint infoPanelPlace(const QRect& window, const QRect& view, const QSize& panel,
                      const QRect& visible) {
    const int top = std::clamp(window.top(), visible.top(),
                               std::max(visible.top(), visible.bottom() + 1 - panel.height()));
    if (window.right() + kGap + panel.width() <= visible.right()) {
        return {window.right() + 1 + kGap, top};
    }
    if (window.left() - kGap - panel.width() >= visible.left()) {
        return {window.left() - kGap - panel.width(), top};
    }
    // Over the view's lower right corner, kept on the screen, and below the view's top edge
    // even where that puts it partly below the screen's.
    const QRect area = view.intersected(visible).isEmpty() ? view : view.intersected(visible);
    int x = area.right() + 1 - kGap - panel.width();
    int y = area.bottom() + 1 - kGap - panel.height();
    x = std::max(x, area.left());
    y = std::max(y, area.top());
    return {x, y};
}

void placeInfoPanel(QWidget* panel, QWidget* window, QWidget* view) {
    if (!panel || !window || !view) {
        return;
    }
    QScreen* screen = window->screen();
    if (!screen) {
        return;
    }
    // The panel's frame as the window manager drew it, once it has; before that its size
    // with a frame as wide as the main window's.
    const QRect client = window->geometry();
    const QRect frame = window->frameGeometry();
    QSize size = panel->frameGeometry().size();
    if (panel->frameGeometry() == panel->geometry()) {
        if (!panel->testAttribute(Qt::WA_WState_Created)) {
            panel->adjustSize();
        }
        size = panel->size() + QSize(client.left() - frame.left() + frame.right() - client.right(),
                                     client.top() - frame.top() + frame.bottom() - client.bottom());
    }
    const QRect viewArea(view->mapToGlobal(QPoint(0, 0)), view->size());
    panel->move(infoPanelPlace(frame, viewArea, size, screen->availableGeometry()));
}

}  // namespace corvinel
