/*
 * Turns one ctags outcome into a search end through a stateless switch.
 */
#include "scan/progress.h"

SearchEnd SearchEndOf(CtagsOutcome outcome) {
    switch (outcome) {
        case CtagsOutcome::Tags:
        case CtagsOutcome::NotRead:
            return SearchEnd::Done;
        case CtagsOutcome::NotStarted:
            return SearchEnd::CtagsNotStarted;
        case CtagsOutcome::Pending:
        case CtagsOutcome::Cancelled:
            return SearchEnd::Cancelled;
        case CtagsOutcome::Unreadable:
            break;
    }
    // Reached by Unreadable, and by a value with no case, so neither passes for Done.
    return SearchEnd::Failed;
}
