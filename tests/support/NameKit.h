#ifndef NAMEKIT_H
#define NAMEKIT_H
// A channel's name being typed in the main window, as a user types it.

#include <QLineEdit>
#include <QtTest>

#include "view/ItemChnSidebar.h"
#include "view/MainView.h"

namespace NameKit {
// Double-clicks the name of channel chn's row, presses End and types
// `typed`; the open editor, or nullptr when the row is missing or no editor
// opened.
inline QLineEdit* typeAtNameEnd(MainView* view, int chn, const QString& typed)
{
    for (ItemChnSidebar* row : view->chnSidebars) {
        if (row->chn != chn)
            continue;
        QTest::mouseDClick(row->nameLabel, Qt::LeftButton);
        if (!row->nameEdit->isVisible())
            return nullptr;
        QTest::keyClick(row->nameEdit, Qt::Key_End);
        QTest::keyClicks(row->nameEdit, typed);
        return row->nameEdit;
    }
    return nullptr;
}
}

#endif
