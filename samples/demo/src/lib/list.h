/*
 * A circular singly linked list, empty when its head points to itself.
 */
#ifndef LIST_H
#define LIST_H

struct list_node {
    struct list_node *next;
};

#define LIST_EMPTY(node) ((node)->next == (node))

void list_init(struct list_node *node);
int list_length(const struct list_node *node);

#endif
