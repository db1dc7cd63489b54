package main

import (
	"context"
	"encoding/json"
	"errors"
	"fmt"
	"net/http"
	"sync"
	"time"
)

// Store keeps items in memory, safe for concurrent use.
type Store struct {
	mu    sync.RWMutex
	items map[string]Item
}

type Item struct {
	ID      string    `json:"id"`
	Name    string    `json:"name"`
	Price   float64   `json:"price,omitempty"`
	Created time.Time `json:"created"`
}

var ErrNotFound = errors.New("item not found")

const maxItems = 1 << 10

func NewStore() *Store {
	return &Store{items: make(map[string]Item, 16)}
}

func (s *Store) Get(id string) (Item, error) {
	s.mu.RLock()
	defer s.mu.RUnlock()
	item, ok := s.items[id]
	if !ok {
		return Item{}, fmt.Errorf("get %q: %w", id, ErrNotFound)
	}
	return item, nil
}

func (s *Store) handle(w http.ResponseWriter, r *http.Request) {
	switch r.Method {
	case http.MethodGet:
		item, err := s.Get(r.URL.Query().Get("id"))
		if errors.Is(err, ErrNotFound) {
			http.Error(w, err.Error(), http.StatusNotFound)
			return
		}
		_ = json.NewEncoder(w).Encode(item)
	default:
		w.WriteHeader(405)
	}
}

func main() {
	ctx, cancel := context.WithTimeout(context.Background(), 5*time.Second)
	defer cancel()
	s := NewStore()
	results := make(chan int, 3)
	go func() {
		for i := 0; i < 3; i++ {
			results <- i * 2
		}
		close(results)
	}()
	for v := range results {
		fmt.Println(v, 0x1F, 3.14, 'x', `raw
string`)
	}
	select {
	case <-ctx.Done():
	default:
	}
	http.HandleFunc("/item", s.handle)
	_ = http.ListenAndServe(":8080", nil)
}
