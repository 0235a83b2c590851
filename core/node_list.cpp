/*
 * Keeps a doubly linked list between two sentinel nodes: InitNodeList links head and tail to each
 * other, AppendNode splices a node in after another, and UnlinkNode bridges a node's neighbours.
 */
#include "core/node_list.h"

int InitNodeList(ListNode* head, ListNode* tail) {
    *head = ListNode{-1, nullptr, nullptr, tail};
    *tail = ListNode{-1, nullptr, head, nullptr};
    return 0;
}

int AppendNode(ListNode* after, ListNode* node, int32_t value, void* data) {
    node->value = value;
    node->data = data;
    node->prev = after;
    node->next = after->next;
    if (after->next) after->next->prev = node;
    after->next = node;
    return 0;
}

int UnlinkNode(ListNode* node) {
    if (node->prev) node->prev->next = node->next;
    if (node->next) node->next->prev = node->prev;
    return 0;
}
