package seed

import (
	"crypto/rand"
	"errors"
	"fmt"
	"math/big"
	"os"
	"sort"
	"strings"
	"time"

	"github.com/pocketbase/pocketbase/core"
)

// Environment variables that set the PocketBase superuser's e-mail address
// and password instead of the demo defaults.
const (
	EnvSuperuserEmail    = "TORVELA_SUPERUSER_EMAIL"
	EnvSuperuserPassword = "TORVELA_SUPERUSER_PASSWORD"
)

// DefaultSuperuserEmail is the PocketBase superuser's address unless
// TORVELA_SUPERUSER_EMAIL says otherwise.
const DefaultSuperuserEmail = "root@torvela.test"

// account is one sign-in the seed creates. Role is empty for the PocketBase
// superuser (collection _superusers).
type account struct {
	Email      string
	Name       string
	Role       string
	IDUpt      string
	IDRegional string
	HP         int
	Password   string
	// the password came from the environment and is not written out
	FromEnv bool
}

const passwordAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789"

// randomPassword returns a password of n characters drawn with crypto/rand
// from letters and digits that are hard to confuse.
func randomPassword(n int) (string, error) {
	var b strings.Builder
	max := big.NewInt(int64(len(passwordAlphabet)))
	for i := 0; i < n; i++ {
		k, err := rand.Int(rand.Reader, max)
		if err != nil {
			return "", err
		}
		b.WriteByte(passwordAlphabet[k.Int64()])
	}
	return b.String(), nil
}

// credentialsFile is written once, before the accounts are committed, and
// removed again when the commit fails.
type credentialsFile struct {
	path string
	f    *os.File
}

// createCredentialsFile creates the file exclusively with mode 0600; it
// refuses to touch an existing file.
func createCredentialsFile(path string) (*credentialsFile, error) {
	f, err := os.OpenFile(path, os.O_WRONLY|os.O_CREATE|os.O_EXCL, 0o600)
	if err != nil {
		if errors.Is(err, os.ErrExist) {
			return nil, fmt.Errorf("credentials file %s already exists and is not overwritten; remove it or pass --credentials", path)
		}
		return nil, err
	}
	// umask can only clear bits, but be explicit about what we want
	if err := f.Chmod(0o600); err != nil {
		f.Close()
		os.Remove(path)
		return nil, err
	}
	return &credentialsFile{path: path, f: f}, nil
}

// write puts one tab-separated line per account in the file: role, e-mail,
// password, name. The PocketBase superuser's role column reads "_superusers".
func (c *credentialsFile) write(accounts []account, created time.Time) error {
	var b strings.Builder
	fmt.Fprintf(&b, "# TORVELA demo accounts, created %s. Keep this file private.\n", created.UTC().Format(time.RFC3339))
	b.WriteString("# role\temail\tpassword\tname\n")
	for _, a := range accounts {
		role := a.Role
		if role == "" {
			role = "_superusers"
		}
		pw := a.Password
		if a.FromEnv {
			pw = "(from " + EnvSuperuserPassword + ")"
		}
		fmt.Fprintf(&b, "%s\t%s\t%s\t%s\n", role, a.Email, pw, a.Name)
	}
	if _, err := c.f.WriteString(b.String()); err != nil {
		return err
	}
	if err := c.f.Sync(); err != nil {
		return err
	}
	return c.f.Close()
}

func (c *credentialsFile) discard() {
	c.f.Close()
	os.Remove(c.path)
}

// plannedAccount is an account of the demo set together with its record id
// and whether it is on the server already.
type plannedAccount struct {
	account
	ID        string
	Superuser bool // a PocketBase superuser (_superusers), not a users record
	Exists    bool
	hash      string // bcrypt hash of Password, see hashPasswords
}

// accountPlan is the demo set of accounts: one per role, the PocketBase
// superuser, and a field officer for each province the demo records are in.
type accountPlan struct {
	list []*plannedAccount
	// field officers by province code; the demo unit's "User" comes first
	officers        map[string][]officer
	focusProvince   string
	centralVerifier string
}

// The unit that the "UPT" and "User" demo accounts belong to.
const demoUnitName = "BBKHIT Jawa Barat"

const demoDomain = "torvela.test"

// Names of the field officers, in the order of the provinces' codes
// (Sumatera Utara, Sumatera Barat, Lampung, Jawa Tengah, Jawa Timur, Bali,
// Nusa Tenggara Barat, Kalimantan Barat, Sulawesi Selatan, ...).
var officerNames = []string{
	"Daniel Lumban Gaol", "Rahmat Hidayat", "Yusuf Saputra", "Agus Prasetyo", "Imam Santoso",
	"Made Sudiarta", "Lalu Ahmad Zaini", "Rina Wulandari", "Andi Tenri Ajeng", "Fitri Handayani",
	"Dimas Pratama", "Ratna Sari", "Nurul Aini", "Wayan Suarjana", "Fransiska Tukan",
}

func slug(s string) string {
	var b strings.Builder
	dash := false
	for _, r := range strings.ToLower(s) {
		if (r >= 'a' && r <= 'z') || (r >= '0' && r <= '9') {
			b.WriteRune(r)
			dash = false
		} else if !dash && b.Len() > 0 {
			b.WriteByte('-')
			dash = true
		}
	}
	return strings.TrimSuffix(b.String(), "-")
}

// mainUnit returns the first unit of a province that is a Balai (not a
// station), or its first unit.
func mainUnit(units Units, province string) (Unit, bool) {
	var first *Unit
	for i, x := range units.Upts {
		if x.Province != province {
			continue
		}
		if !strings.HasPrefix(x.Name, "SKHIT") {
			return x, true
		}
		if first == nil {
			first = &units.Upts[i]
		}
	}
	if first != nil {
		return *first, true
	}
	return Unit{}, false
}

func planAccounts(app core.App, units Units, places []place, seed uint64) (*accountPlan, error) {
	rng := newRand(seed)
	newID := func() string {
		b := make([]byte, 15)
		for i := range b {
			b[i] = idAlphabet[rng.IntN(len(idAlphabet))]
		}
		return string(b)
	}

	var demoUnit Unit
	for _, x := range units.Upts {
		if x.Name == demoUnitName {
			demoUnit = x
		}
	}
	if demoUnit.ID == "" {
		return nil, fmt.Errorf("unit %s missing from units.json", demoUnitName)
	}

	plan := &accountPlan{officers: map[string][]officer{}, focusProvince: demoUnit.Province}

	su := &plannedAccount{Superuser: true, ID: newID(), account: account{
		Email: envOr(EnvSuperuserEmail, DefaultSuperuserEmail),
		Name:  "PocketBase superuser",
	}}
	if pw := os.Getenv(EnvSuperuserPassword); pw != "" {
		su.Password = pw
		su.FromEnv = true
	}
	plan.list = append(plan.list, su)

	roleAccounts := []account{
		{Email: "superuser@" + demoDomain, Name: "Admin TORVELA", Role: "Superuser", HP: 81100000001},
		{Email: "pusat@" + demoDomain, Name: "Dewi Lestari", Role: "Pusat", HP: 81100000002},
		{Email: "regional@" + demoDomain, Name: "Bambang Suryanto", Role: "Regional", IDRegional: demoUnit.IDRegional, HP: 81100000003},
		{Email: "upt@" + demoDomain, Name: "Hendra Gunawan", Role: "UPT", IDUpt: demoUnit.ID, IDRegional: demoUnit.IDRegional, HP: 81100000004},
		{Email: "user@" + demoDomain, Name: "Siti Rahmawati", Role: "User", IDUpt: demoUnit.ID, IDRegional: demoUnit.IDRegional, HP: 81100000005},
	}
	for _, a := range roleAccounts {
		plan.list = append(plan.list, &plannedAccount{account: a, ID: newID()})
	}
	plan.centralVerifier = roleAccounts[1].Name

	// one field officer per further province of the demo places
	var provinces []string
	seen := map[string]bool{}
	for _, p := range places {
		if !seen[p.Province] {
			seen[p.Province] = true
			provinces = append(provinces, p.Province)
		}
	}
	sort.Strings(provinces)
	if !seen[demoUnit.Province] {
		return nil, fmt.Errorf("no demo place in the province of %s", demoUnitName)
	}
	officerAccounts := map[string]*plannedAccount{}
	n := 0
	for _, pc := range provinces {
		if pc == demoUnit.Province {
			continue
		}
		u, ok := mainUnit(units, pc)
		if !ok {
			return nil, fmt.Errorf("no unit in province %s", pc)
		}
		a := &plannedAccount{ID: newID(), account: account{
			Email: "petugas." + slug(u.Name) + "@" + demoDomain, Name: officerNames[n%len(officerNames)],
			Role: "User", IDUpt: u.ID, IDRegional: u.IDRegional, HP: 81200000001 + n,
		}}
		n++
		plan.list = append(plan.list, a)
		officerAccounts[pc] = a
	}

	// accounts on the server already keep their ids (and passwords)
	for _, a := range plan.list {
		collection := "users"
		if a.Superuser {
			collection = core.CollectionNameSuperusers
		}
		rec, err := app.FindAuthRecordByEmail(collection, a.Email)
		if err == nil && rec != nil {
			a.ID = rec.Id
			a.Exists = true
		}
	}

	toOfficer := func(a *plannedAccount) officer {
		return officer{UserID: a.ID, Name: a.Name, IDUpt: a.IDUpt, IDRegional: a.IDRegional}
	}
	// the demo unit: its "User" takes most samples, its head the rest
	byRole := func(role string) *plannedAccount {
		for _, a := range plan.list {
			if a.Role == role && a.IDUpt == demoUnit.ID {
				return a
			}
		}
		return nil
	}
	plan.officers[demoUnit.Province] = []officer{toOfficer(byRole("User")), toOfficer(byRole("UPT"))}
	for pc, a := range officerAccounts {
		plan.officers[pc] = []officer{toOfficer(a)}
	}
	return plan, nil
}

func (p *accountPlan) missing() int {
	n := 0
	for _, a := range p.list {
		if !a.Exists {
			n++
		}
	}
	return n
}

func (p *accountPlan) assignPasswords() error {
	for _, a := range p.list {
		if a.Exists || a.FromEnv {
			continue
		}
		pw, err := randomPassword(20)
		if err != nil {
			return err
		}
		a.Password = pw
	}
	return nil
}

// create saves the missing accounts through the framework, so passwords are
// hashed and the records validated as on any sign-up.
func (p *accountPlan) create(tx core.App) (int, error) {
	if err := p.hashPasswords(tx); err != nil {
		return 0, err
	}
	created := 0
	for _, a := range p.list {
		if a.Exists {
			continue
		}
		name := "users"
		if a.Superuser {
			name = core.CollectionNameSuperusers
		}
		col, err := tx.FindCollectionByNameOrId(name)
		if err != nil {
			return created, err
		}
		rec := core.NewRecord(col)
		rec.Id = a.ID
		rec.SetEmail(a.Email)
		if a.hash != "" {
			// hashed beforehand (hashPasswords): the field keeps the hash as it is
			rec.SetRaw(core.FieldNamePassword, &core.PasswordFieldValue{Hash: a.hash, Plain: a.Password})
		} else {
			rec.SetPassword(a.Password)
		}
		rec.SetVerified(true)
		if !a.Superuser {
			rec.SetEmailVisibility(true)
			rec.Set("name", a.Name)
			rec.Set("role", a.Role)
			rec.Set("id_upt", a.IDUpt)
			rec.Set("id_regional", a.IDRegional)
			rec.Set("hp", a.HP)
			rec.Set("is_active", true)
			rec.Set("profile_locked", false)
		}
		if err := tx.Save(rec); err != nil {
			// the error names fields, never values
			return created, fmt.Errorf("create account %s: %w", a.Email, err)
		}
		created++
	}
	return created, nil
}

// forFile lists the accounts created by this run, for the credentials file.
func (p *accountPlan) forFile() []account {
	var out []account
	for _, a := range p.list {
		if !a.Exists {
			out = append(out, a.account)
		}
	}
	return out
}

func (p *accountPlan) ids() map[string]bool {
	out := map[string]bool{}
	for _, a := range p.list {
		out[a.ID] = true
	}
	return out
}
