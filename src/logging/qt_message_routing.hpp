#pragma once

// Routes Qt's log messages (qDebug, qWarning, ... and categorised logging)
// into DependencyLogs while an instance lives: a message of a level the
// current thread's destination has enabled is written with its category as
// the logger name ("qt" for the default category). The previous handler is
// restored when the instance ends. Only this adapter links QtCore.
namespace vesk::logging {

class QtMessageRouting {
public:
    QtMessageRouting();
    QtMessageRouting(const QtMessageRouting&) = delete;
    QtMessageRouting& operator=(const QtMessageRouting&) = delete;
    ~QtMessageRouting();
};

}  // namespace vesk::logging
