// The entry point of the module tavrimedia, which holds the cue players that
// play through Qt Multimedia. The audio cue manager loads the module when it
// goes live and looks this function up by name.

#include "mediacueplayer.h"

// A new player over a new QMediaPlayer, a child of `parent`.
extern "C" Q_DECL_EXPORT CuePlayer *tavriMakeCuePlayer(QObject *parent)
{
    return new MediaCuePlayer(nullptr, parent);
}
