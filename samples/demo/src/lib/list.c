/*
 * Links a head to itself, and counts nodes until the head returns.
 */
#include "list.h"

void list_init(struct list_node *node)
{
    node->next = node;
}

int list_length(const struct list_node *node)
{
    int length = 0;
    const struct list_node *p;
    for (p = node->next; p != node; p = p->next)
        length++;
    return length;
}
