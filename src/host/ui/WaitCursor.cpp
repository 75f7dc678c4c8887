/*
 * Sets Qt's wait cursor as an override for the guard's lifetime and restores it, skipping both
 * without a GUI application.
 */
#include "host/ui/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

CWaitCursor::CWaitCursor() : m_active(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
    if (m_active) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

CWaitCursor::~CWaitCursor() {
    if (m_active) QGuiApplication::restoreOverrideCursor();
}
