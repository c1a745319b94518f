package main

import (
	"fmt"
	"io"
	"sort"
	"sync"
	"time"
)

// stats collects the outcome of every request of one level, by kind.
type stats struct {
	mu       sync.Mutex
	byKind   map[string]*kindStats
	all      []time.Duration
	errors   int
	bytesIn  int64    // request bodies sent to the server
	bytesOut int64    // response bodies the server sent
	samples  []string // the first few errors, for the report
}

type kindStats struct {
	lat    []time.Duration
	errors int
	bytes  int64
}

func newStats() *stats { return &stats{byKind: map[string]*kindStats{}} }

func (s *stats) add(kind string, d time.Duration, in, out int64, err error) {
	s.mu.Lock()
	defer s.mu.Unlock()
	k := s.byKind[kind]
	if k == nil {
		k = &kindStats{}
		s.byKind[kind] = k
	}
	k.lat = append(k.lat, d)
	k.bytes += out
	s.all = append(s.all, d)
	s.bytesIn += in
	s.bytesOut += out
	if err != nil {
		k.errors++
		s.errors++
		if len(s.samples) < 5 {
			s.samples = append(s.samples, kind+": "+err.Error())
		}
	}
}

// fail counts an answer that came but was wrong (an index too short, a
// feed that lost its cursor): an error of that kind, no new request.
func (s *stats) fail(kind string, err error) {
	s.mu.Lock()
	defer s.mu.Unlock()
	k := s.byKind[kind]
	if k == nil {
		k = &kindStats{}
		s.byKind[kind] = k
	}
	k.errors++
	s.errors++
	if len(s.samples) < 5 {
		s.samples = append(s.samples, kind+": "+err.Error())
	}
}

func (s *stats) requests() int {
	s.mu.Lock()
	defer s.mu.Unlock()
	return len(s.all)
}

// percentile of sorted durations, nearest rank.
func percentile(sorted []time.Duration, p float64) time.Duration {
	if len(sorted) == 0 {
		return 0
	}
	i := int(p*float64(len(sorted))+0.999999) - 1
	if i < 0 {
		i = 0
	}
	if i >= len(sorted) {
		i = len(sorted) - 1
	}
	return sorted[i]
}

func sortedCopy(d []time.Duration) []time.Duration {
	out := append([]time.Duration(nil), d...)
	sort.Slice(out, func(i, j int) bool { return out[i] < out[j] })
	return out
}

func ms(d time.Duration) string { return fmt.Sprintf("%.0f", float64(d)/float64(time.Millisecond)) }

// printKinds writes one table row per kind of request.
func (s *stats) printKinds(w io.Writer, wall time.Duration) {
	s.mu.Lock()
	defer s.mu.Unlock()
	names := make([]string, 0, len(s.byKind))
	for n := range s.byKind {
		names = append(names, n)
	}
	sort.Strings(names)
	fmt.Fprintf(w, "  %-16s %7s %7s %7s %7s %7s %7s %12s\n", "kind", "count", "per_s", "p50_ms", "p95_ms", "p99_ms", "errors", "bytes_out")
	for _, n := range names {
		k := s.byKind[n]
		l := sortedCopy(k.lat)
		fmt.Fprintf(w, "  %-16s %7d %7.1f %7s %7s %7s %7d %12d\n", n, len(l), float64(len(l))/wall.Seconds(),
			ms(percentile(l, .50)), ms(percentile(l, .95)), ms(percentile(l, .99)), k.errors, k.bytes)
	}
}

// overall returns the percentiles over every request.
func (s *stats) overall() (p50, p95, p99 time.Duration, n, errs int, in, out int64) {
	s.mu.Lock()
	defer s.mu.Unlock()
	l := sortedCopy(s.all)
	return percentile(l, .50), percentile(l, .95), percentile(l, .99), len(l), s.errors, s.bytesIn, s.bytesOut
}

// p99Besides is the p99 over every request but those of kind.
func (s *stats) p99Besides(kind string) time.Duration {
	s.mu.Lock()
	defer s.mu.Unlock()
	var l []time.Duration
	for n, k := range s.byKind {
		if n != kind {
			l = append(l, k.lat...)
		}
	}
	return percentile(sortedCopy(l), .99)
}
