#pragma once
// The wait cursor while a slow operation runs, as a guard: the hourglass from construction to
// destruction, nested guards included. Without a GUI application it does nothing.

class CWaitCursor {
public:
    CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    ~CWaitCursor();

private:
    bool m_active;
};
