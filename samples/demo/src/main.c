/*
 * Initialises a lone head, so its length and the exit code are 0.
 */
#include "lib/list.h"

static int counter;

int main(void)
{
    struct list_node node;
    list_init(&node);
    counter = list_length(&node);
    return counter;
}
