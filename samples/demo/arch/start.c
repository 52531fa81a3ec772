/* A second definition of list_init, as trees with several architectures have. */
#include "../src/lib/list.h"

void list_init(struct list_node *node)
{
    node->next = node;
}
