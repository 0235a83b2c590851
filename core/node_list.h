#pragma once
#include <cstdint>

// A node of a doubly linked list with head and tail sentinels (value -1).
struct ListNode {
    int32_t value;
    void* data;
    ListNode* prev;
    ListNode* next;
};

int InitNodeList(ListNode* head, ListNode* tail);
// Links node directly behind `after`; callers pass the head, so the newest
// node is visited first.
int AppendNode(ListNode* after, ListNode* node, int32_t value, void* data);
// Joins the node's neighbours; the node's own links are left as they were.
int UnlinkNode(ListNode* node);
