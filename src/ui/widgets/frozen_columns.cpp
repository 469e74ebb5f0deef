/*
 * Keeps the first columns of a list in sight by laying a second table over them. Both tables share
 * one model and one selection, and their vertical scroll bars drive each other. A helper object
 * copies column widths and geometry from the list whenever its size, columns or model contents are
 * reset or changed in width.
 */
#include "ui/widgets/frozen_columns.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

namespace twap {

namespace {

// Child of the overlay table, which is itself a child of the list, so it goes away with them and
// needs no deletion by the caller.
class FrozenOverlay final : public QObject {
 public:
  FrozenOverlay(QTableView* view, QTableView* frozen, int count)
      : QObject(frozen), m_view(view), m_frozen(frozen), m_count(count) {
    view->installEventFilter(this);
  }

  // Shows the frozen columns at the list's widths and places the overlay over them.
  void Sync() {
    QAbstractItemModel* model = m_view->model();
    if (!model) return;
    int width = 0;
    for (int c = 0; c < model->columnCount(); ++c) {
      const bool frozen = c < m_count;
      // Both tables hold the full model; the overlay merely hides the columns from the count on,
      // so column numbers mean the same in both.
      m_frozen->setColumnHidden(c, !frozen);
      if (frozen) {
        m_frozen->setColumnWidth(c, m_view->columnWidth(c));
        width += m_view->columnWidth(c);
      }
    }
    const int frame = m_view->frameWidth();
    m_frozen->horizontalHeader()->setFixedHeight(m_view->horizontalHeader()->height());
    // Starts inside the list's frame and right of its row header. With a frame of 1, a row header
    // of 30 and columns of 80 and 60, the overlay sits at x 31, y 1 and is 140 wide. Its height
    // ends with the viewport, leaving the horizontal scroll bar free.
    m_frozen->setGeometry(frame + m_view->verticalHeader()->width(), frame, width,
                          m_view->viewport()->height() + m_view->horizontalHeader()->height());
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_view && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) Sync();
    // False lets the list handle the event as usual; the filter only observes.
    return false;
  }

 private:
  QTableView* m_view;
  QTableView* m_frozen;
  int m_count;
};

}  // namespace

// Set the list's model before calling: the model, its selection model and the model's signals are
// taken once, here.
QTableView* FreezeFirstColumns(QTableView* view, int count) {
  auto* frozen = new QTableView(view);
  frozen->setObjectName(view->objectName() + "Frozen");
  frozen->setModel(view->model());
  // Must follow setModel, which gives the table a selection model of its own. Sharing the list's
  // makes a row selected in one table appear selected in both.
  frozen->setSelectionModel(view->selectionModel());
  frozen->setSelectionBehavior(view->selectionBehavior());
  frozen->setFocusPolicy(Qt::NoFocus);
  frozen->verticalHeader()->hide();
  frozen->verticalHeader()->setDefaultSectionSize(view->verticalHeader()->defaultSectionSize());
  frozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frozen->setFrameShape(QFrame::NoFrame);
  frozen->setShowGrid(view->showGrid());
  frozen->setContextMenuPolicy(Qt::CustomContextMenu);
  view->viewport()->stackUnder(frozen);
  auto* overlay = new FrozenOverlay(view, frozen, count);
  // Widths and rows follow the list; the list's own signals serve the overlay's clicks.
  QObject::connect(view->horizontalHeader(), &QHeaderView::sectionResized, overlay, [overlay] { overlay->Sync(); });
  QObject::connect(view->model(), &QAbstractItemModel::modelReset, overlay, [overlay] { overlay->Sync(); });
  QObject::connect(view->model(), &QAbstractItemModel::columnsInserted, overlay, [overlay] { overlay->Sync(); });
  QObject::connect(view->model(), &QAbstractItemModel::columnsRemoved, overlay, [overlay] { overlay->Sync(); });
  // The two connections do not loop endlessly, since a scroll bar emits valueChanged only when its
  // value really changes.
  QObject::connect(view->verticalScrollBar(), &QScrollBar::valueChanged, frozen->verticalScrollBar(),
                   &QScrollBar::setValue);
  QObject::connect(frozen->verticalScrollBar(), &QScrollBar::valueChanged, view->verticalScrollBar(),
                   &QScrollBar::setValue);
  QObject::connect(frozen, &QTableView::doubleClicked, view, &QTableView::doubleClicked);
  QObject::connect(frozen, &QTableView::clicked, view, &QTableView::clicked);
  QObject::connect(frozen, &QWidget::customContextMenuRequested, view, [view, frozen](const QPoint& at) {
    emit view->customContextMenuRequested(view->viewport()->mapFrom(frozen->viewport(), at));
  });
  // The first placement is done by hand, as no signal or event may have come yet.
  overlay->Sync();
  return frozen;
}

}  // namespace twap
