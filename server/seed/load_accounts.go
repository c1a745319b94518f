package seed

import (
	"fmt"
	"runtime"
	"sync"

	"github.com/pocketbase/pocketbase/core"
	"golang.org/x/crypto/bcrypt"
)

// The domain of the load-test accounts, apart from the demo accounts.
const loadDomain = "load." + demoDomain

// addLoadAccounts plans the load-test accounts asked for in opts: field
// officers and laboratory staff of the units in turn, and central staff.
// Accounts that exist already (same e-mail) are kept with their passwords.
func (p *accountPlan) addLoadAccounts(app core.App, units Units, opts Options) error {
	total := opts.Officers + opts.LabAccounts + opts.PusatAccounts
	if total == 0 {
		return nil
	}
	if len(units.Upts) == 0 {
		return fmt.Errorf("no units for the load-test accounts")
	}
	rng := newRand(opts.RandSeed ^ 0x10ad)
	newID := func() string {
		b := make([]byte, 15)
		for i := range b {
			b[i] = idAlphabet[rng.IntN(len(idAlphabet))]
		}
		return string(b)
	}
	add := func(kind, role string, i int, u *Unit) error {
		a := &plannedAccount{ID: newID(), account: account{
			Email: fmt.Sprintf("%s-%05d@%s", kind, i+1, loadDomain),
			Name:  fmt.Sprintf("Load %s %d", kind, i+1),
			Role:  role,
			HP:    83000000000 + len(p.list),
		}}
		if u != nil {
			a.IDUpt, a.IDRegional = u.ID, u.IDRegional
		}
		rec, err := app.FindAuthRecordByEmail("users", a.Email)
		if err == nil && rec != nil {
			a.ID = rec.Id
			a.Exists = true
		}
		p.list = append(p.list, a)
		return nil
	}
	for i := 0; i < opts.Officers; i++ {
		if err := add("officer", "User", i, &units.Upts[i%len(units.Upts)]); err != nil {
			return err
		}
	}
	for i := 0; i < opts.LabAccounts; i++ {
		if err := add("lab", "UPT", i, &units.Upts[(i*7)%len(units.Upts)]); err != nil {
			return err
		}
	}
	for i := 0; i < opts.PusatAccounts; i++ {
		if err := add("pusat", "Pusat", i, nil); err != nil {
			return err
		}
	}
	return nil
}

// hashPasswords computes the bcrypt hashes of the new accounts' passwords
// with the cost of their collection's password field, on every core: a
// thousand load-test accounts would otherwise take a minute one by one.
func (p *accountPlan) hashPasswords(app core.App) error {
	costOf := map[string]int{}
	for _, name := range []string{"users", core.CollectionNameSuperusers} {
		col, err := app.FindCachedCollectionByNameOrId(name)
		if err != nil {
			return err
		}
		cost := bcrypt.DefaultCost
		if f, ok := col.Fields.GetByName(core.FieldNamePassword).(*core.PasswordField); ok && f.Cost > 0 {
			cost = f.Cost
		}
		costOf[name] = cost
	}
	var todo []*plannedAccount
	for _, a := range p.list {
		if !a.Exists && a.Password != "" {
			todo = append(todo, a)
		}
	}
	jobs := make(chan *plannedAccount)
	errs := make(chan error, len(todo))
	var wg sync.WaitGroup
	for w := 0; w < runtime.GOMAXPROCS(0); w++ {
		wg.Add(1)
		go func() {
			defer wg.Done()
			for a := range jobs {
				cost := costOf["users"]
				if a.Superuser {
					cost = costOf[core.CollectionNameSuperusers]
				}
				h, err := bcrypt.GenerateFromPassword([]byte(a.Password), cost)
				if err != nil {
					errs <- fmt.Errorf("hash the password of %s: %w", a.Email, err)
					continue
				}
				a.hash = string(h)
			}
		}()
	}
	for _, a := range todo {
		jobs <- a
	}
	close(jobs)
	wg.Wait()
	close(errs)
	return <-errs
}
